/*
 * Checks the current USPD's stored configuration and collects findings (errors and warnings), each
 * naming its table, key field, key and object. Checker reads the lookup tables first (module types
 * with their channel counts and names, channel templates, ports), then checks interfaces, modules,
 * each channel kind, callback phones and the image size. The order matters because later checks
 * look things up in the interface, module and type maps that earlier ones filled. While reading,
 * it counts rows into an ImageHeader, and the image length is computed from those counts. A query
 * the store refuses throws out of checkConfiguration.
 */
#include "editing/config_check.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "core/code_page.h"
#include "image/image.h"
#include "image/image_records.h"
#include "store/channel_kinds.h"
#include "store/config_store.h"
#include "store/device_codes.h"
#include "store/store_error.h"

namespace orvet {
namespace {

// Checked in checkCallback: 127 phones pass and 128 give an error.
constexpr int kMaxPhones = 127;  // the phone count byte is handled as signed

// A channel kind as the check sees it: the kind and the image header's count of its records.
struct KindInfo {
    const ChannelKind* kind;
    // The header member this kind's rows are counted into, raised by one for each row in
    // checkChannels.
    qint64 ImageHeader::*count;
};

// Kinds are checked in this order, and every row of every kind is counted, so imageLength sees all
// channel records.
const KindInfo kKinds[] = {
    {&kOnboardInputs, &ImageHeader::col_emdchan},   {&kDiscreteInputs, &ImageHeader::col_dchan},
    {&kOnboardOutputs, &ImageHeader::col_emdochan}, {&kDiscreteOutputs, &ImageHeader::col_dochan},
    {&kKbhaChannels, &ImageHeader::col_kbhachan},   {&kAnalogInputs, &ImageHeader::col_achan},
    {&kCountingInputs, &ImageHeader::col_nichan},
};

// Runs `sql` and gives each row to `row`. Throws StoreError when the store refuses it.
template <typename F>
void forEachRow(ConfigStore& data, const QString& sql, F row) {
    // The query runs on the store's own connection and is forward-only, because each row is read
    // once.
    QSqlQuery query(data.connection.database());
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw engineError(query.lastError());
    while (query.next())
        row(query);
}

int intOf(const QSqlQuery& query, const char* field) {
    // A null value reads as 0 through QVariant::toInt.
    return query.value(QString::fromLatin1(field)).toInt();
}

QString textOf(const QSqlQuery& query, const char* field) {
    return query.value(QString::fromLatin1(field)).toString();
}

// Whether the code page holds every character of `text` (the others become '?').
bool fitsCodePage(const QString& text, CodePage page) {
    const QByteArray bytes = toCodePage(text, page);
    // '?' characters are counted rather than searched for, so text that already holds question
    // marks can still fit: "a?b" fits when 'b' is in the page, with one '?' on each side.
    return bytes.count('?') == text.count(u'?');
}

struct Module {
    int id = 0;
    int type = 0;
    QString object;
};

class Checker {
public:
    // uspd_ is the current USPD id as text, spliced into every per-USPD query.
    Checker(ConfigStore& data, int pakLen)
        : data_(data), uspd_(QString::number(data.currentUspd())), pakLen_(pakLen) {}

    // Each call adds to the same maps, counts and findings, so a Checker serves one run, as
    // checkConfiguration uses it.
    QList<Finding> run(qint64* length) {
        readTypes();
        checkInterfaces();
        checkModules();
        for (const KindInfo& kind : kKinds)
            checkChannels(kind);
        checkCallback();
        checkImageSize();
        if (length)
            *length = imageLength(counts_);
        return findings_;
    }

private:
    void add(Finding::Severity severity, const QString& table, const QString& keyField, int key,
             const QString& object, const QString& problem, const QString& advice) {
        findings_.append({severity, table, keyField, key, object, problem, advice});
    }

    // Builds, for example, "select * from SpecDevice where id_uspd=7 order by id_device"; the
    // order clause is added only when one is given.
    QString perUspd(const QString& table, const QString& order = {}) const {
        QString sql =
            QStringLiteral("select * from ") + table + QStringLiteral(" where id_uspd=") + uspd_;
        if (!order.isEmpty())
            sql += QStringLiteral(" order by ") + order;
        return sql;
    }

    void readTypes() {
        forEachRow(data_, QStringLiteral("select * from TypeDevice"), [this](const QSqlQuery& q) {
            // Each type's five counts are keyed by the NChannels kind of the matching column, so
            // typeHasChannel can look them up by kind.templateKind.
            auto& counts = typeCounts_[intOf(q, "key")];
            counts[1] = intOf(q, "col_achannel");
            counts[2] = intOf(q, "col_dchannel");
            counts[3] = intOf(q, "col_kvna");
            counts[4] = intOf(q, "col_dochannel");
            counts[5] = intOf(q, "col_nichannel");
            typeNames_[intOf(q, "key")] = textOf(q, "t_device");
        });
        forEachRow(data_, QStringLiteral("select id_tdevice, n_chan, t_channel from NChannels"),
                   [this](const QSqlQuery& q) {
                       // Besides each template, the (type, kind) pair is recorded, so that a type
                       // with any template of a kind is judged by its templates alone.
                       templates_.insert(
                           {intOf(q, "id_tdevice"), intOf(q, "t_channel"), intOf(q, "n_chan")});
                       templateKinds_.insert({intOf(q, "id_tdevice"), intOf(q, "t_channel")});
                   });
        forEachRow(data_, QStringLiteral("select key, portname from Port"),
                   [this](const QSqlQuery& q) { ports_[intOf(q, "key")] = textOf(q, "portname"); });
    }

    QString portName(int port) const {
        const auto found = ports_.find(port);
        // A port missing from Port is shown as "порт N" rather than left blank.
        return found != ports_.end() ? found->second : QStringLiteral("порт %1").arg(port);
    }

    void checkInterfaces() {
        const QString table = QStringLiteral("SpecInterFace");
        const QString keyField = QStringLiteral("id_iface_s");
        forEachRow(data_, perUspd(table, QStringLiteral("port")), [&](const QSqlQuery& q) {
            // Every interface row is counted into the header, whatever its findings.
            ++counts_.col_iface;
            const int id = intOf(q, "id_iface_s");
            const int port = intOf(q, "port");
            const QString object = QStringLiteral("интерфейс ") + portName(port);
            interfaces_[id] = portName(port);
            // Records whether any COM1 interface is a modem; checkCallback reads this after all
            // interfaces are known.
            if (port == kCom1 && intOf(q, "t_iface") == kModemInterface)
                modemOnCom1_ = true;
            const QString init = textOf(q, "initstring");
            // Length is checked before the code page, so an overlong string gets only the length
            // error. Characters outside the Ansi page are only a warning here, while passwords and
            // phones are checked against Oem and give errors.
            if (init.size() > IfaceRec::initstringMax) {
                add(Finding::Severity::Error, table, keyField, id, object,
                    QStringLiteral("строка инициализации модема длиннее %1 символов")
                        .arg(IfaceRec::initstringMax),
                    QStringLiteral("сократите строку инициализации"));
            } else if (!fitsCodePage(init, CodePage::Ansi)) {
                add(Finding::Severity::Warning, table, keyField, id, object,
                    QStringLiteral("в строке инициализации есть символы, которые УСПД получит "
                                   "как «?»"),
                    QStringLiteral("оставьте в строке только латиницу, кириллицу и цифры"));
            }
        });
    }

    void checkModules() {
        const QString table = QStringLiteral("SpecDevice");
        const QString keyField = QStringLiteral("id_device");
        // Local to one run: the first module to take a number on an interface keeps it, and every
        // later one is reported with the first one's name.
        std::map<std::pair<int, int>, QString> numbers;  // (interface, number) -> first module
        forEachRow(data_, perUspd(table, keyField), [&](const QSqlQuery& q) {
            ++counts_.col_device;
            Module module;
            module.id = intOf(q, "id_device");
            module.type = intOf(q, "t_device");
            const int iface = intOf(q, "id_iface_s");
            const int number = intOf(q, "n_on_iface");
            QString name = textOf(q, "fullname");
            // A module without a full name is shown by its number and id, e.g. "№3 (id_device 9)".
            if (name.isEmpty())
                name = QStringLiteral("№%1 (id_device %2)").arg(number).arg(module.id);
            module.object = QStringLiteral("модуль ") + name;
            // A module is stored before any of its checks, so channels of a faulty module still
            // find their module and its type.
            modules_[module.id] = module;

            // typeNames_ holds every TypeDevice key, so this fires only for a type absent from
            // that table.
            if (!typeNames_.count(module.type)) {
                add(Finding::Severity::Error, table, keyField, module.id, module.object,
                    QStringLiteral("тип модуля %1 не описан в справочнике типов").arg(module.type),
                    QStringLiteral("выберите тип модуля из списка"));
            }
            // A module whose interface is not among this USPD's interfaces gets no
            // duplicate-number check; id_iface_s 0 is reported as no interface chosen.
            if (!interfaces_.count(iface)) {
                add(Finding::Severity::Error, table, keyField, module.id, module.object,
                    iface == 0 ? QStringLiteral("интерфейс не выбран")
                               : QStringLiteral("интерфейс модуля удалён"),
                    QStringLiteral("выберите интерфейс, на котором стоит модуль"));
            } else {
                // try_emplace keeps the first name: with two modules numbered 3 on interface 12,
                // the second is reported and the first is named as the holder.
                const auto [first, inserted] = numbers.try_emplace({iface, number}, name);
                if (!inserted) {
                    add(Finding::Severity::Error, table, keyField, module.id, module.object,
                        QStringLiteral("номер %1 на интерфейсе %2 уже занят модулем %3")
                            .arg(number)
                            .arg(interfaces_[iface], first->second),
                        QStringLiteral("дайте модулю свободный номер на интерфейсе"));
                }
            }
            const QString password = textOf(q, "password");
            if (password.size() > DeviceRec::passwordMax) {
                add(Finding::Severity::Error, table, keyField, module.id, module.object,
                    QStringLiteral("пароль длиннее %1 символов").arg(DeviceRec::passwordMax),
                    QStringLiteral("сократите пароль"));
            } else if (!fitsCodePage(password, CodePage::Oem)) {
                add(Finding::Severity::Error, table, keyField, module.id, module.object,
                    QStringLiteral("в пароле есть символы, которые УСПД получит как «?»"),
                    QStringLiteral("введите пароль латиницей, кириллицей или цифрами"));
            }
        });
    }

    // Whether a module of `type` has channel `number` of NChannels kind `templateKind`: by
    // the type's templates, or by its channel count when it has no templates of the kind.
    bool typeHasChannel(int type, int templateKind, int number) const {
        // Templates take precedence: with any template of the kind, each number needs its own
        // template. Otherwise the numbers 0 to count−1 are valid, so a count of 4 allows 0..3, and
        // a type missing from TypeDevice allows none.
        if (templateKinds_.count({type, templateKind}))
            return templates_.count({type, templateKind, number}) > 0;
        const auto counts = typeCounts_.find(type);
        const int count = counts == typeCounts_.end() ? 0 : counts->second.at(templateKind);
        return number >= 0 && number < count;
    }

    void checkChannels(const KindInfo& info) {
        const ChannelKind& kind = *info.kind;
        const QString table = QString::fromLatin1(kind.table);
        const QString keyField = QString::fromLatin1(kind.key);
        // Onboard channels have no module: they use module id 0 and the board type kBoardType.
        const bool onboard = kind.onboard();
        const bool ranges = kind.has("min_code");      // code and value ranges
        const bool corrected = kind.has("coef_corr");  // a correction with its coefficient
        std::set<std::pair<int, int>> used;            // (module, channel number)
        bool numberingReported = false;
        // rank is the position the row should have, counting rows in key order from 0.
        int rank = 0;
        forEachRow(data_, perUspd(table, keyField), [&](const QSqlQuery& q) {
            const int key = intOf(q, kind.key);
            const QString typeNum = textOf(q, "type_num");
            const QString object =
                QStringLiteral("канал %1 «%2»")
                    .arg(typeNum.isEmpty() ? QStringLiteral("?") : typeNum, textOf(q, "name"));
            const int number = intOf(q, "n_channel");
            const int moduleId = onboard ? 0 : intOf(q, "id_device");
            ++(counts_.*info.count);
            auto error = [&](const QString& problem, const QString& advice) {
                add(Finding::Severity::Error, table, keyField, key, object, problem, advice);
            };

            // The nth row should have position n and type_num channelNumber(kind, n). Only the
            // first mismatch of a kind is reported, so positions 0, 1, 3, 4 give one warning, on
            // the third row.
            if (!numberingReported &&
                (intOf(q, kind.position) != rank || typeNum != channelNumber(kind, rank))) {
                numberingReported = true;
                add(Finding::Severity::Warning, table, keyField, key, object,
                    QStringLiteral("нумерация каналов не сплошная: при записи в УСПД номера "
                                   "каналов изменятся"),
                    QStringLiteral("выполните «Сжать группу каналов»"));
            }
            ++rank;

            int type = kBoardType;
            if (!onboard) {
                const auto module = modules_.find(moduleId);
                if (module == modules_.end()) {
                    error(QStringLiteral("канал не привязан к модулю"),
                          QStringLiteral("выберите модуль канала или удалите канал"));
                    // A type of -1 skips the number and duplicate checks for an unbound channel,
                    // which already has its error.
                    type = -1;
                } else {
                    type = module->second.type;
                }
            }
            if (type >= 0) {
                if (!typeHasChannel(type, kind.templateKind, number)) {
                    const auto name = typeNames_.find(type);
                    error(QStringLiteral("у модуля типа «%1» нет канала номер %2")
                              .arg(name == typeNames_.end() ? QString::number(type) : name->second)
                              .arg(number),
                          QStringLiteral("выберите номер канала из списка"));
                }
                // Pairs are collected per kind, and all onboard channels of a kind share module 0,
                // so their numbers must differ among themselves.
                if (!used.insert({moduleId, number}).second) {
                    error(onboard
                              ? QStringLiteral("встроенный канал номер %1 задан дважды").arg(number)
                              : QStringLiteral("канал номер %1 модуля %2 задан дважды")
                                    .arg(number)
                                    .arg(modules_[moduleId].object),
                          QStringLiteral("выберите другой номер канала или удалите канал"));
                }
            }
            // Only kinds with min_code carry both ranges. A code range that is equal or reversed
            // is an error, because the device scales by it.
            if (ranges) {
                if (q.value(QStringLiteral("min_code")).toDouble() >=
                    q.value(QStringLiteral("max_code")).toDouble()) {
                    error(QStringLiteral("нижняя граница кода не меньше верхней"),
                          QStringLiteral("задайте диапазон кода от меньшего к большему"));
                }
                // The device scales by the code range only: a value range upside down or
                // empty still works, though it is rarely what is meant (a new input has 0..0).
                if (q.value(QStringLiteral("min_value")).toDouble() >=
                    q.value(QStringLiteral("max_value")).toDouble()) {
                    add(Finding::Severity::Warning, table, keyField, key, object,
                        QStringLiteral("нижняя граница значения не меньше верхней"),
                        QStringLiteral("задайте диапазон значения от меньшего к большему"));
                }
            }
            // The compiler cannot take these fields empty and stops at the row.
            QStringList empty;
            // Only a null value counts as empty; an empty string passes.
            for (const char* field : kind.required) {
                if (q.value(QString::fromLatin1(field)).isNull())
                    empty << QString::fromLatin1(field);
            }
            if (!empty.isEmpty()) {
                error(QStringLiteral("не заполнены поля %1, запись в УСПД остановится на "
                                     "этом канале")
                          .arg(empty.join(QStringLiteral(", "))),
                      QStringLiteral("заполните поля канала"));
            }
            // Uses the same rule as checkDivision in the channel editor, applied here to the
            // stored rows.
            if (corrected && intOf(q, "act_corr") == kDivide &&
                q.value(QStringLiteral("coef_corr")).toDouble() == 0.0) {
                error(QStringLiteral("коррекция делением на коэффициент 0"),
                      QStringLiteral("задайте коэффициент коррекции, отличный от нуля"));
            }
        });
    }

    void checkCallback() {
        const QString table = QStringLiteral("CallbackPhone");
        const QString keyField = QStringLiteral("id_phone");
        int phones = 0;
        forEachRow(data_, perUspd(table, keyField), [&](const QSqlQuery& q) {
            ++phones;
            const int key = intOf(q, "id_phone");
            const QString phone = textOf(q, "phonenum");
            const QString object = QStringLiteral("телефон обратного вызова «%1»").arg(phone);
            // A blank number is reported only as blank. Length and then code page are tried only
            // on non-blank numbers, and the first failure ends the chain.
            if (phone.trimmed().isEmpty()) {
                add(Finding::Severity::Error, table, keyField, key, object,
                    QStringLiteral("номер телефона пуст"), QStringLiteral("удалите пустой номер"));
            } else if (phone.size() > PhoneRec::phonenumMax) {
                add(Finding::Severity::Error, table, keyField, key, object,
                    QStringLiteral("номер длиннее %1 символов").arg(PhoneRec::phonenumMax),
                    QStringLiteral("сократите номер, например без «+» и пробелов"));
            } else if (!fitsCodePage(phone, CodePage::Oem)) {
                add(Finding::Severity::Error, table, keyField, key, object,
                    QStringLiteral("в номере есть символы, которые УСПД получит как «?»"),
                    QStringLiteral("оставьте в номере только цифры"));
            }
        });
        // Phones are counted in this loop and the total is stored once, because the limit check
        // needs the whole count.
        counts_.col_phone = phones;
        if (phones > kMaxPhones) {
            add(Finding::Severity::Error, table, {}, 0, QStringLiteral("телефоны обратного вызова"),
                QStringLiteral("номеров больше %1").arg(kMaxPhones),
                QStringLiteral("удалите лишние номера"));
        }
        bool callback = false;
        // Every Headline row of the USPD is read, and callback counts as on if any row has
        // callback 1.
        forEachRow(data_, perUspd(QStringLiteral("Headline")),
                   [&](const QSqlQuery& q) { callback = callback || intOf(q, "callback") == 1; });
        // Relies on modemOnCom1_, so checkInterfaces must run before this.
        if (callback && !modemOnCom1_) {
            add(Finding::Severity::Error, QStringLiteral("Headline"), {}, 0,
                QStringLiteral("обратный вызов"),
                QStringLiteral("обратный вызов включён, а интерфейса типа AT-Modem на COM1 нет"),
                QStringLiteral("добавьте модемный интерфейс на COM1 или выключите обратный "
                               "вызов"));
        }
        if (callback && phones == 0) {
            add(Finding::Severity::Warning, QStringLiteral("Headline"), {}, 0,
                QStringLiteral("обратный вызов"),
                QStringLiteral("обратный вызов включён, а телефонов нет"),
                QStringLiteral("добавьте номер телефона"));
        }
    }

    void checkImageSize() {
        if (pakLen_ < 1)
            return;  // the upload refuses such a length itself
        const qint64 length = imageLength(counts_);
        // The length built from the counted records is split into packets of pakLen_. Too many
        // blocks give an error whose advice names the smallest packet length that fits.
        if (blocksFor(length, pakLen_) > kMaxUploadBlocks) {
            add(Finding::Severity::Error, {}, {}, 0, QStringLiteral("конфигурация"),
                QStringLiteral("образ конфигурации (%1 байт) не помещается в %2 блоков по %3 "
                               "байт")
                    .arg(length)
                    .arg(kMaxUploadBlocks)
                    .arg(pakLen_),
                QStringLiteral("увеличьте длину пакета в параметрах связи до %1 байт или "
                               "больше")
                    .arg(smallestPakLenFor(length)));
        }
    }

    ConfigStore& data_;
    const QString uspd_;
    const int pakLen_;
    QList<Finding> findings_;
    std::map<int, std::map<int, int>> typeCounts_;  // type -> NChannels kind -> count
    std::map<int, QString> typeNames_;
    std::set<std::tuple<int, int, int>> templates_;  // (type, kind, number)
    std::set<std::pair<int, int>> templateKinds_;    // (type, kind)
    std::map<int, QString> ports_;
    std::map<int, QString> interfaces_;  // id_iface_s -> port name
    std::map<int, Module> modules_;
    // Set when any COM1 modem interface is seen and never cleared within a run.
    bool modemOnCom1_ = false;
    // The records the stored rows compile into, counted as the image header counts them.
    ImageHeader counts_;
};

}  // namespace

QString Finding::severityText() const {
    return severity == Severity::Error ? QStringLiteral("ошибка")
                                       : QStringLiteral("предупреждение");
}

QString Finding::text() const {
    // Gives, for example, "ошибка: модуль №3 (id_device 9): <problem>; <advice>".
    return QStringLiteral("%1: %2: %3; %4").arg(severityText(), object, problem, advice);
}

QList<Finding> checkConfiguration(ConfigStore& data, int pakLen, qint64* length) {
    // A fresh Checker is built for each call, so counts and findings never carry over from one
    // check to the next.
    return Checker(data, pakLen).run(length);
}

bool hasErrors(const QList<Finding>& findings) {
    // Warnings alone do not count, and an empty list has no errors.
    return std::any_of(findings.begin(), findings.end(), [](const Finding& finding) {
        return finding.severity == Finding::Severity::Error;
    });
}

}  // namespace orvet
