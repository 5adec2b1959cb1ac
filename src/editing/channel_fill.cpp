#include "editing/channel_fill.h"

#include <QHash>
#include <QSet>
#include <QSqlQuery>
#include <algorithm>
#include <deque>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "editing/channel_operations.h"
#include "editing/module_operations.h"
#include "store/channel_kinds.h"
#include "store/config_store.h"
#include "store/store_error.h"

namespace orvet {
namespace {

// The unit of a channel whose template gives none, and its short name.
constexpr int kNoUnit = 40;
const QString kNoUnitName = QStringLiteral("      ");

struct Template {
    QString description;
    int unit = 0;
    QString shortName;
};

// The module kinds, in the order the fill creates them.
const ChannelKind* const kFilledKinds[] = {&kAnalogInputs, &kCountingInputs, &kDiscreteInputs,
                                           &kDiscreteOutputs, &kKbhaChannels};

// The kind of the templates a filled channel takes its name and unit from; 0 for the kinds
// whose templates describe nothing (discrete inputs and outputs).
int describingTemplates(const ChannelKind& kind) {
    return kind.describedTemplates ? kind.templateKind : 0;
}

// The templates of module type `type` and template kind `kind` whose unit Unit_Measure
// holds, by channel number (the first row of a number counts).
QHash<int, Template> templatesOf(ConfigStore& data, int type, int kind) {
    QueryDataset& query = data.qryWConfig;
    query.close();
    query.setSql(QStringLiteral("select NChannels.n_chan, NChannels.description, "
                                "NChannels.umeasure, Unit_Measure.ShortName\n"
                                "from NChannels, Unit_Measure\n"
                                "where NChannels.id_tdevice=%1 and NChannels.t_channel=%2 and "
                                "NChannels.umeasure=Unit_Measure.id_units")
                     .arg(type)
                     .arg(kind));
    query.open();
    QHash<int, Template> templates;
    for (int row = 0; row < query.recordCount(); ++row) {
        const int number = valueAsInteger(query.value(row, 0));
        if (templates.contains(number))
            continue;
        templates.insert(number,
                         {valueAsString(query.value(row, 1)), valueAsInteger(query.value(row, 2)),
                          valueAsString(query.value(row, 3))});
    }
    query.close();
    return templates;
}

// The module datasets a bulk command writes: their displays wait until it ends.
std::deque<DisplaySuspension> suspendDisplays(ConfigStore& data) {
    std::deque<DisplaySuspension> suspended;
    suspended.emplace_back(data.tblSpecDevice);
    for (const ChannelKind* filled : kFilledKinds)
        suspended.emplace_back(data.*filled->dataset);
    return suspended;
}

// Runs `command` as one transaction with the per-row reactions held; when it fails the
// store keeps nothing of it and the lists are read again from the store. The command numbers
// on from the channels the store holds once the USPD is held for it, those that others stored
// meanwhile included: the channel lists are read again then (their unstored rows stored first).
template <class Command>
auto allOrNothing(ConfigStore& data, Command command) {
    try {
        const std::deque<DisplaySuspension> suspended = suspendDisplays(data);
        ConfigStore::HeldReactions held = data.holdReactions();
        Connection::Transaction writes(data.connection);
        data.lockForRenumbering();
        for (const ChannelKind* filled : kFilledKinds) {
            Dataset& channels = data.*filled->dataset;
            if (channels.state() == Dataset::State::Edit ||
                channels.state() == Dataset::State::Insert)
                channels.post();
            data.readChannelsUnderLock(channels);
        }
        auto result = command();
        writes.commit();
        held.catchUp();
        return result;
    } catch (...) {
        for (Dataset* list : {static_cast<Dataset*>(&data.tblSpecDevice),
                              static_cast<Dataset*>(&data.tblSpecAChannel),
                              static_cast<Dataset*>(&data.tblSpecNIChannel),
                              static_cast<Dataset*>(&data.tblSpecDChannel),
                              static_cast<Dataset*>(&data.tblSpecDOChannel),
                              static_cast<Dataset*>(&data.tblSpecKBHA)}) {
            list->close();
            list->open();
        }
        data.refreshModuleLists();
        throw;
    }
}

// The templates a command has read, by module type and template kind: a fill of all modules
// reads those of each type once.
class TemplateCache {
public:
    explicit TemplateCache(ConfigStore& data) : data_(data) {}

    const QHash<int, Template>& of(int type, int kind) {
        const auto key = std::make_pair(type, kind);
        auto found = read_.find(key);
        if (found == read_.end())
            found = read_.emplace(key, templatesOf(data_, type, kind)).first;
        return found->second;
    }

private:
    ConfigStore& data_;
    std::map<std::pair<int, int>, QHash<int, Template>> read_;
};

// The channels a fill creates for the module in `row` of the module list.
qint64 channelsToFill(const Dataset& modules, int row) {
    qint64 total = 0;
    for (const ChannelKind* filled : kFilledKinds)
        total +=
            std::max(0, valueAsInteger(modules.value(
                            row, modules.fieldIndex(QString::fromLatin1(filled->countColumn)))));
    return total;
}

// The image holds at most 65535 channels of a kind: a fill beyond that many of every kind
// (counts typed by hand) would work for hours and give a USPD that never compiles.
constexpr qint64 kMostFilledChannels = 65535 * qint64(std::size(kFilledKinds));

void startFill(BulkProgress& progress, qint64 total) {
    if (total > kMostFilledChannels) {
        throw StoreError(QStringLiteral("Заполнение создало бы %1 каналов, а в образ помещается "
                                        "не более 65535 каналов каждого вида: проверьте число "
                                        "каналов в модулях")
                             .arg(total));
    }
    progress.start(int(total));
}

// The fill of the current module, inside a command's transaction; steps the bar once per
// channel.
QStringList fillCurrentModule(ConfigStore& data, TemplateCache& cache, BulkProgress& progress) {
    Dataset& module = data.tblSpecDevice;
    const QVariant id = module.fieldByName(u"id_device").value();
    const int type = module.fieldByName(u"t_device").asInteger();
    const int iface = module.fieldByName(u"id_iface").asInteger();
    const int number = module.fieldByName(u"n_on_iface").asInteger();

    QStringList created;
    for (const ChannelKind* filled : kFilledKinds) {
        const int count = module.fieldByName(QString::fromLatin1(filled->countColumn)).asInteger();
        if (count <= 0)
            continue;
        const int templateKind = describingTemplates(*filled);
        const QHash<int, Template> templates =
            templateKind ? cache.of(type, templateKind) : QHash<int, Template>();
        Dataset& channels = data.*filled->dataset;
        // The fields a new row sets, found once for the kind.
        Field name = channels.fieldByName(u"name");
        Field moduleId = channels.fieldByName(u"id_device");
        Field moduleType = channels.fieldByName(u"t_device");
        Field moduleIface = channels.fieldByName(u"num_iface");
        Field moduleNumber = channels.fieldByName(u"numdevice");
        Field channel = channels.fieldByName(u"n_channel");
        Field typeNum = channels.fieldByName(u"type_num");
        // Kinds without templates have no unit.
        std::optional<Field> unitField;
        std::optional<Field> unitName;
        if (templateKind) {
            unitField = channels.fieldByName(u"u_measure");
            unitName = channels.fieldByName(u"n_u_measure");
        }
        for (int k = 0; k < count; ++k) {
            addChannel(data, *filled);
            if (templateKind) {
                const auto found = templates.constFind(k);
                const bool known = found != templates.constEnd();
                if (known && !found->description.isEmpty())
                    name.setAsString(found->description);
                const bool unit = known && found->unit != 0;
                unitField->setAsInteger(unit ? found->unit : kNoUnit);
                unitName->setAsString(unit ? found->shortName : kNoUnitName);
            }
            moduleId.setValue(id);
            moduleType.setAsInteger(type);
            moduleIface.setAsInteger(iface);
            moduleNumber.setAsInteger(number);
            channel.setAsInteger(k);
            created << typeNum.asString();
            progress.step();
        }
        channels.post();
    }
    return created;
}

QString fillReport(ConfigStore& data) {
    return QStringLiteral("Добавлены все каналы для ") +
           data.tblSpecDevice.fieldByName(u"TDevice").asString();
}

}  // namespace

FillResult fillModuleChannels(ConfigStore& data, BulkProgress& progress) {
    return allOrNothing(data, [&] {
        TemplateCache templates(data);
        startFill(progress, channelsToFill(data.tblSpecDevice, data.tblSpecDevice.currentRow()));
        return FillResult{fillReport(data), fillCurrentModule(data, templates, progress)};
    });
}

FillResult fillAllModules(ConfigStore& data, BulkProgress& progress) {
    return allOrNothing(data, [&] {
        FillResult result{QStringLiteral("Добавлены все каналы всех модулей"), {}};
        TemplateCache templates(data);
        Dataset& modules = data.tblSpecDevice;
        // One bar over the channels of every module that is filled.
        const int type = modules.fieldIndex(u"t_device");
        qint64 total = 0;
        for (int row = 0; row < modules.recordCount(); ++row) {
            if (valueAsInteger(modules.value(row, type)) != 0)
                total += channelsToFill(modules, row);
        }
        startFill(progress, total);
        for (modules.first(); !modules.eof(); modules.next()) {
            if (modules.fieldByName(u"t_device").asInteger() != 0)
                result.created << fillCurrentModule(data, templates, progress);
            progress.moduleDone();
        }
        return result;
    });
}

QList<int> copyModule(ConfigStore& data, int count, BulkProgress& progress) {
    // id_iface and id_iface2 follow from the interfaces the copy shares with the original; the
    // channels a fill gives the copy take its id_iface.
    static const char16_t* const kNumbers[] = {
        u"t_device",        u"id_iface_s", u"id_iface",      u"n_on_iface",   u"fl_retrans",
        u"id_iface_s2",     u"id_iface2",  u"n_on_iface2",   u"t_pool",       u"to_answer",
        u"to_byte_receive", u"t_start",    u"col_achannel",  u"col_dchannel", u"col_aochannel",
        u"col_dochannel",   u"col_kvna",   u"col_nichannel", u"num_mod"};
    static const char16_t* const kTexts[] = {u"fullname", u"password"};
    return allOrNothing(data, [&] {
        Dataset& modules = data.tblSpecDevice;
        const bool hasModule = modules.isOpen() && modules.recordCount() > 0;
        std::map<QStringView, QVariant> values;
        for (const char16_t* field : kNumbers)
            values[field] = hasModule ? modules.fieldByName(field).asInteger() : 0;
        for (const char16_t* field : kTexts)
            values[field] = hasModule ? modules.fieldByName(field).asString() : QString();
        const int type = values[u"t_device"].toInt();
        const int iface = values[u"id_iface_s"].toInt();
        // The numbers the interface's modules hold now, others' included (read under the
        // USPD's numbering lock): a copy takes the next one free after the original's.
        QSet<int> taken;
        QSqlQuery onInterface =
            runQuery(data.connection,
                     QStringLiteral("SELECT n_on_iface FROM SpecDevice WHERE "
                                    "id_uspd = ? AND COALESCE(id_iface_s, 0) = ?"),
                     {data.currentUspd(), iface});
        while (onInterface.next())
            taken.insert(onInterface.value(0).toInt());
        int number = values[u"n_on_iface"].toInt();
        progress.start(count);
        QList<int> copies;
        for (int copy = 1; copy <= count; ++copy) {
            do
                ++number;
            while (taken.contains(number));
            taken.insert(number);
            values[u"n_on_iface"] = number;
            // A copy is named as the module editor names a module of its type, port and number.
            if (hasModule)
                values[u"fullname"] = moduleFullname(data, type, iface, number);
            modules.append();
            for (const auto& [field, value] : values)
                modules.fieldByName(field).setValue(value);
            modules.post();
            copies << modules.fieldByName(u"id_device").asInteger();
            progress.step();
            progress.moduleDone();
        }
        return copies;
    });
}

}  // namespace orvet
