/*
 * Builds the configuration store: one connection shared by every table and query dataset, the
 * detail tables tied to the current USPD row, lookup fields, and reactions that keep related rows
 * in step. Deleting a USPD or a module first deletes its dependent rows through the shared
 * command. Posting a module rebuilds the module lists for the current USPD. Scrolling a channel
 * list re-reads its template list, inserting a channel numbers it, and opening a header or archive
 * table gives an empty USPD its single row. holdReactions parks some of these reactions and
 * replays any that fell due, and the renumbering lock is taken at most once per transaction and
 * USPD.
 */
#include "store/config_store.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

#include "store/channel_kinds.h"
#include "store/device_codes.h"
#include "store/schema.h"
#include "store/store_error.h"
#include "store/store_location.h"
#include "store/store_server.h"

namespace orvet {
namespace {

// Column list and joined tables that storedModuleList and moduleListStatement both start from;
// each appends its own where clause.
const QString kModuleColumns = QStringLiteral(
    "select SpecDevice.id_device, SpecDevice.fullname, TypeDevice.t_device, TypeDevice.key, "
    "SpecDevice.n_on_iface, SpecDevice.id_iface from SpecDevice, TypeDevice");

// The analog list's statement has no blank after its first comma.
QString moduleColumns(const QString& countColumn) {
    QString columns = kModuleColumns;
    if (countColumn == QLatin1String("col_achannel")) {
        columns.replace(QStringLiteral("id_device, "), QStringLiteral("id_device,"));
    }
    return columns;
}

// Module list spanning every USPD, because USPD is only joined and never filtered by key. With
// "col_kvna" the condition reads "TypeDevice.col_kvna>0 and ...". refreshModuleLists later swaps
// in statements limited to one USPD.
QString storedModuleList(const QString& countColumn) {
    return moduleColumns(countColumn) +
           QStringLiteral(
               ", USPD where TypeDevice.%1>0 and TypeDevice.key=SpecDevice.t_device "
               "and SpecDevice.id_uspd=USPD.id_uspd")
               .arg(countColumn);
}

// kTemplates and kDescribedTemplates start every template statement. kWhereType goes between them
// and the device type number in requeryTemplates.
const QString kTemplates = QStringLiteral("select id_tdevice, n_chan, name from NChannels");
const QString kDescribedTemplates =
    QStringLiteral("select id_tdevice, n_chan, name, description from NChannels");
const QString kWhereType = QStringLiteral(" where id_tdevice=");

// Tables of a USPD's rows, emptied with it. The last four complete the set; the export
// preview holds the plan of one export only, under the dispatch database's USPD key, so it
// is emptied whole.
const char* const kUspdCascade[] = {
    "DELETE FROM Headline WHERE id_uspd=",       "DELETE FROM SpecAChannel WHERE id_uspd=",
    "DELETE FROM SpecDChannel WHERE id_uspd=",   "DELETE FROM SpecDOChannel WHERE id_uspd=",
    "DELETE FROM SpecDevice WHERE id_uspd=",     "DELETE FROM SpecInterFace WHERE id_uspd=",
    "DELETE FROM ShortArchive WHERE id_uspd=",   "DELETE FROM MainArchive WHERE id_uspd=",
    "DELETE FROM SpecKBHA WHERE id_uspd=",       "DELETE FROM SpecNIChannel WHERE id_uspd=",
    "DELETE FROM SpecEmDChannel WHERE id_uspd=", "DELETE FROM SpecEmDOChannel WHERE id_uspd=",
    "DELETE FROM CallbackPhone WHERE id_uspd=",
};

// Channel tables whose rows belong to a module, deleted by id_device. The on-board tables are
// absent because their rows belong to no module.
const char* const kModuleCascade[] = {
    "DELETE FROM SpecAChannel WHERE id_device=",  "DELETE FROM SpecDChannel WHERE id_device=",
    "DELETE FROM SpecDOChannel WHERE id_device=", "DELETE FROM SpecKBHA WHERE id_device=",
    "DELETE FROM SpecNIChannel WHERE id_device=",
};

}  // namespace

// Every dataset is built on the same connection before the store is opened, so the setup steps
// below only configure objects and read nothing.
ConfigStore::ConfigStore(const QString& location, StoreAccess access)
    : connection(QStringLiteral("ADOConnection1"), QStringLiteral("QSQLITE")),
      tblPort(connection, QStringLiteral("tblPort"), QStringLiteral("Port")),
      tblTypeIface(connection, QStringLiteral("tblTypeIface"), QStringLiteral("TypeIface")),
      tblBaud(connection, QStringLiteral("tblBaud"), QStringLiteral("Baud")),
      tblTypeTransf(connection, QStringLiteral("tblTypeTransf"), QStringLiteral("TypeTransf")),
      tblSign(connection, QStringLiteral("tblSign"), QStringLiteral("Sign")),
      tblTypeDevice(connection, QStringLiteral("tblTypeDevice"),
                    QStringLiteral("SELECT * FROM TypeDevice ORDER BY t_device")),
      tblUnitMeasure(connection, QStringLiteral("tblUnitMeasure"), QStringLiteral("Unit_Measure")),
      tblNChannel(connection, QStringLiteral("tblNChannel"), QStringLiteral("NChannels"),
                  QStringLiteral("id_tdevice")),
      tblTAction(connection, QStringLiteral("tblTAction"), QStringLiteral("TAction")),
      tblChPreview(connection, QStringLiteral("tblChPreview"), QStringLiteral("ChPreview")),
      tblUSPD(connection, QStringLiteral("tblUSPD"), QStringLiteral("USPD")),
      tblHeadline(connection, QStringLiteral("tblHeadline"), QStringLiteral("Headline")),
      tblShortArchive(connection, QStringLiteral("tblShortArchive"),
                      QStringLiteral("ShortArchive")),
      tblMainArchive(connection, QStringLiteral("tblMainArchive"), QStringLiteral("MainArchive")),
      tblSpecInterFace(connection, QStringLiteral("tblSpecInterFace"),
                       QStringLiteral("select * from SpecInterFace order by port")),
      tblSpecDevice(connection, QStringLiteral("tblSpecDevice"),
                    QStringLiteral("select * from SpecDevice order by id_device")),
      tblSpecAChannel(connection, QStringLiteral("tblSpecAChannel"),
                      QStringLiteral("select * from SpecAChannel order by id_achannel")),
      tblSpecDChannel(connection, QStringLiteral("tblSpecDChannel"),
                      QStringLiteral("select * from SpecDChannel order by id_dchannel")),
      tblSpecDOChannel(connection, QStringLiteral("tblSpecDOChannel"),
                       QStringLiteral("select * from SpecDOChannel order by id_dochannel")),
      tblSpecKBHA(connection, QStringLiteral("tblSpecKBHA"),
                  QStringLiteral("select * from SpecKBHA order by id_kvna")),
      tblSpecNIChannel(connection, QStringLiteral("tblSpecNIChannel"),
                       QStringLiteral("select * from SpecNIChannel order by id_nichannel")),
      tblSpecEmDChannel(connection, QStringLiteral("tblSpecEmDChannel"),
                        QStringLiteral("select * from SpecEmDChannel order by id_dchannel")),
      tblSpecEmDOChannel(connection, QStringLiteral("tblSpecEmDOChannel"),
                         QStringLiteral("select * from SpecEmDOChannel order by id_dochannel")),
      tblCallbackPhone(connection, QStringLiteral("tblCallbackPhone"),
                       QStringLiteral("select * from CallbackPhone")),
      qryWConfig(connection, QStringLiteral("qryWConfig"),
                 QStringLiteral("select * from SpecDevice")),
      DADevice(connection, QStringLiteral("DADevice"),
               storedModuleList(QStringLiteral("col_achannel"))),
      DDDevice(connection, QStringLiteral("DDDevice"),
               storedModuleList(QStringLiteral("col_dchannel"))),
      DDODevice(connection, QStringLiteral("DDODevice"),
                storedModuleList(QStringLiteral("col_dochannel"))),
      DKBHADevice(connection, QStringLiteral("DKBHADevice"),
                  storedModuleList(QStringLiteral("col_kvna"))),
      DNIDevice(connection, QStringLiteral("DNIDevice"),
                storedModuleList(QStringLiteral("col_nichannel"))),
      DNAChannel(connection, QStringLiteral("DNAChannel"),
                 kDescribedTemplates + QStringLiteral(" where t_channel=1")),
      DNDChannel(connection, QStringLiteral("DNDChannel"),
                 kTemplates + QStringLiteral(" where t_channel=2")),
      DNDOChannel(connection, QStringLiteral("DNDOChannel"),
                  kTemplates + QStringLiteral(" where t_channel=4")),
      DNKBHA(connection, QStringLiteral("DNKBHA"),
             kDescribedTemplates + QStringLiteral(" where t_channel=3")),
      DNNIChannel(connection, QStringLiteral("DNNIChannel"),
                  kDescribedTemplates + QStringLiteral(" where t_channel=5")),
      DNEmDChannel(connection, QStringLiteral("DNEmDChannel"), kTemplates + u' '),
      DNEmDOChannel(connection, QStringLiteral("DNEmDOChannel"), kTemplates),
      command(connection, QStringLiteral("ADOCommand1"),
              QStringLiteral("select * from ChPreview")) {
    connection.setSchema(&Schema::store());
    // Ties each per-USPD table to tblUSPD on id_uspd. tblUSPD and the reference tables get no such
    // link.
    for (Dataset* detail : std::initializer_list<Dataset*>{
             &tblHeadline, &tblShortArchive, &tblMainArchive, &tblSpecInterFace, &tblSpecDevice,
             &tblSpecAChannel, &tblSpecDChannel, &tblSpecDOChannel, &tblSpecKBHA, &tblSpecNIChannel,
             &tblSpecEmDChannel, &tblSpecEmDOChannel, &tblCallbackPhone}) {
        detail->setMasterLink(tblUSPD, QStringLiteral("id_uspd"), QStringLiteral("id_uspd"));
    }
    // Lookups and reactions are attached before any dataset opens, so afterOpen and afterScroll
    // are already in place when the first rows arrive.
    addLookupFields();
    attachReactions();

    const StoreLocation store = StoreLocation::parse(location);
    // A true result from openStore leads to the notice kept in creation_, which says a new base
    // with reference tables was created.
    if (openStore(connection, store, access)) {
        creation_ = Notice::information(
            QStringLiteral("Файл базы конфигурации «%1» не найден. Создана новая база со "
                           "справочными таблицами.")
                .arg(store.shown()),
            QCoreApplication::applicationName());
    }
    // Opens only the reference tables and the interface list here. The others are opened later,
    // for example by openDatasets.
    for (Dataset* dataset :
         std::initializer_list<Dataset*>{&tblPort, &tblTypeIface, &tblBaud, &tblTypeTransf,
                                         &tblSign, &tblTypeDevice, &tblSpecInterFace}) {
        dataset->open();
    }
}

void ConfigStore::addLookupFields() {
    const QString key = QStringLiteral("key");
    tblSpecInterFace.addLookupField(QStringLiteral("TIface"), QStringLiteral("t_iface"),
                                    tblTypeIface, key, QStringLiteral("t_iface"));
    tblSpecInterFace.addLookupField(QStringLiteral("NPort"), QStringLiteral("port"), tblPort, key,
                                    QStringLiteral("portname"));
    tblSpecInterFace.addLookupField(QStringLiteral("bBaud"), QStringLiteral("baud"), tblBaud, key,
                                    QStringLiteral("baud"));

    // NPort on tblSpecDevice reads IfToPort, which is itself a lookup, so IfToPort is added first.
    tblSpecDevice.addLookupField(QStringLiteral("IfToPort"), QStringLiteral("id_iface_s"),
                                 tblSpecInterFace, QStringLiteral("id_iface_s"),
                                 QStringLiteral("port"));
    tblSpecDevice.addLookupField(QStringLiteral("NPort"), QStringLiteral("IfToPort"), tblPort, key,
                                 QStringLiteral("portname"));
    tblSpecDevice.addLookupField(QStringLiteral("TDevice"), QStringLiteral("t_device"),
                                 tblTypeDevice, key, QStringLiteral("t_device"));
    tblSpecDevice.addLookupField(QStringLiteral("TChannel"), QStringLiteral("t_device"),
                                 tblTypeDevice, key, QStringLiteral("t_channel"));

    for (Dataset* channels :
         std::initializer_list<Dataset*>{&tblSpecAChannel, &tblSpecDChannel, &tblSpecDOChannel,
                                         &tblSpecEmDChannel, &tblSpecEmDOChannel}) {
        channels->addLookupField(QStringLiteral("SArchive"), QStringLiteral("archive"), tblSign,
                                 key, QStringLiteral("sign"));
    }
    for (Dataset* channels :
         std::initializer_list<Dataset*>{&tblSpecDChannel, &tblSpecEmDChannel}) {
        channels->addLookupField(QStringLiteral("SInvers"), QStringLiteral("invers"), tblSign, key,
                                 QStringLiteral("sign"));
    }
    tblSpecAChannel.addLookupField(QStringLiteral("TTransf"), QStringLiteral("t_transf"),
                                   tblTypeTransf, key, QStringLiteral("t_transf"));

    tblChPreview.addLookupField(QStringLiteral("NAction"), QStringLiteral("recaction"), tblTAction,
                                key, QStringLiteral("action"));
    tblChPreview.addLookupField(QStringLiteral("UnitMeasure"), QStringLiteral("id_units"),
                                tblUnitMeasure, QStringLiteral("ID_Units"),
                                QStringLiteral("ShortName"));
}

void ConfigStore::attachReactions() {
    tblUSPD.beforeDelete = [this](Dataset& uspd) { deleteUspdRows(uspd); };
    tblSpecDevice.beforeDelete = [this](Dataset& module) { deleteModuleChannels(module); };
    tblSpecDevice.afterDelete = [this](Dataset&) { reopenModuleChannels(); };
    tblSpecDevice.afterPost = [this](Dataset&) { refreshModuleLists(); };

    // list is captured by reference. It is a member of this store, so it lives as long as the
    // reaction that uses it.
    const auto templates = [this](QueryDataset& channels, QueryDataset& list, const QString& prefix,
                                  const QString& suffix, int boardType = 0) {
        channels.afterScroll = [this, &list, prefix, suffix, boardType](Dataset& dataset) {
            requeryTemplates(dataset, list, prefix, suffix, boardType);
        };
    };
    // For the analog kind the prefix is the described-template statement plus " where id_tdevice="
    // and the suffix is " and t_channel=1". On-board kinds pass kBoardType, so their templates
    // follow the board's type rather than the row's.
    for (const ChannelKind* kind : kChannelKinds) {
        templates(this->*kind->dataset, this->*kind->templates,
                  (kind->describedTemplates ? kDescribedTemplates : kTemplates) + kWhereType,
                  QStringLiteral(" and t_channel=%1").arg(kind->templateKind),
                  kind->onboard() ? kBoardType : 0);
    }

    // Every kind's channel list numbers a new row before it is inserted. kind points into a static
    // table, so capturing the pointer is enough.
    for (const ChannelKind* kind : kChannelKinds) {
        (this->*kind->dataset).beforeInsert = [this, kind](Dataset& channels) {
            numberNewChannel(channels, *kind);
        };
    }

    // The header and both archive tables each need one row per USPD. Opening them creates that row
    // with the listed fields set to 0 when the USPD has none.
    tblHeadline.afterOpen = [this](Dataset& dataset) {
        giveDefaultRow(dataset, {QStringLiteral("need_short_int"), QStringLiteral("need_main_int"),
                                 QStringLiteral("led_enable"), QStringLiteral("intchan_enable"),
                                 QStringLiteral("callback")});
    };
    tblShortArchive.afterOpen = [this](Dataset& dataset) {
        giveDefaultRow(dataset,
                       {QStringLiteral("short_time_min"), QStringLiteral("short_records")});
    };
    tblMainArchive.afterOpen = [this](Dataset& dataset) {
        giveDefaultRow(dataset, {QStringLiteral("main_time_min"), QStringLiteral("main_records")});
    };
}

// Stores each dataset's current reaction and puts in its place a reaction that only sets the
// entry's due flag. A reaction that fires several times while held is therefore recorded once.
ConfigStore::HeldReactions::HeldReactions(
    std::initializer_list<std::pair<Dataset*, Event>> events) {
    for (const auto& [dataset, event] : events) {
        Held& held = held_.emplace_back(Held{dataset, event, std::move(dataset->*event)});
        dataset->*event = [due = &held.due](Dataset&) { *due = true; };
    }
}

// The moved-from object is marked released, so its release and catchUp do nothing and only the new
// owner restores the reactions.
ConfigStore::HeldReactions::HeldReactions(HeldReactions&& other) noexcept
    : held_(std::move(other.held_)), released_(std::exchange(other.released_, true)) {
}

// Puts the saved reactions back on their datasets. A second call does nothing.
void ConfigStore::HeldReactions::release() {
    if (released_)
        return;
    released_ = true;
    for (Held& held : held_)
        held.dataset->*held.event = std::move(held.reaction);
}

// Restores the reactions, then runs each one that fell due, once, in the order holdReactions lists
// them. A reaction is skipped when its dataset is closed, has no current row, or has no reaction.
// After release, a later catchUp runs nothing.
void ConfigStore::HeldReactions::catchUp() {
    if (released_)
        return;
    release();
    for (const Held& held : held_) {
        Dataset& dataset = *held.dataset;
        if (held.due && dataset.isOpen() && dataset.currentRow() >= 0 && dataset.*held.event)
            (dataset.*held.event)(dataset);
    }
}

// Holds the module post reaction (module list refresh) and every channel list's scroll reaction
// (template requery).
ConfigStore::HeldReactions ConfigStore::holdReactions() {
    return HeldReactions({
        {&tblSpecDevice, &Dataset::afterPost},
        {&tblSpecAChannel, &Dataset::afterScroll},
        {&tblSpecDChannel, &Dataset::afterScroll},
        {&tblSpecDOChannel, &Dataset::afterScroll},
        {&tblSpecKBHA, &Dataset::afterScroll},
        {&tblSpecNIChannel, &Dataset::afterScroll},
        {&tblSpecEmDChannel, &Dataset::afterScroll},
        {&tblSpecEmDOChannel, &Dataset::afterScroll},
    });
}

// Opens each dataset of the connection that is still closed. Opening the header or archive tables
// can add their default row.
void ConfigStore::openDatasets() {
    for (Dataset* dataset : connection.datasets()) {
        if (!dataset->isOpen())
            dataset->open();
    }
}

// True only when tblUSPD is open, has a current row, has an id_uspd column and that value is not
// null.
bool ConfigStore::hasCurrentUspd() const {
    const int field = tblUSPD.fieldIndex(u"id_uspd");
    return tblUSPD.isOpen() && tblUSPD.currentRow() >= 0 && field >= 0 &&
           !tblUSPD.currentValue(field).isNull();
}

// Returns 0 when tblUSPD is closed, has no current row, or has no id_uspd column.
int ConfigStore::currentUspd() const {
    const int field = tblUSPD.fieldIndex(u"id_uspd");
    if (!tblUSPD.isOpen() || tblUSPD.currentRow() < 0 || field < 0)
        return 0;
    return valueAsInteger(tblUSPD.currentValue(field));
}

// For ("col_dchannel", 7) the statement ends "where TypeDevice.col_dchannel>0 and
// TypeDevice.key=SpecDevice.t_device and SpecDevice.id_uspd=7". USPD is not joined here.
QString ConfigStore::moduleListStatement(const QString& countColumn, int idUspd) {
    return moduleColumns(countColumn) +
           QStringLiteral(
               " where TypeDevice.%1>0 and TypeDevice.key=SpecDevice.t_device and "
               "SpecDevice.id_uspd=%2")
               .arg(countColumn)
               .arg(idUspd);
}

// On Postgres, moving to another USPD calls holdUspdOpen with the previously held key and the new
// one, and heldOpen_ remembers the new one. With no current USPD the lists are built for id_uspd
// 0.
void ConfigStore::refreshModuleLists() {
    const int uspd = currentUspd();
    if (connection.isPostgres() && hasCurrentUspd() && uspd != heldOpen_) {
        holdUspdOpen(connection, heldOpen_, uspd);
        heldOpen_ = uspd;
    }
    const std::pair<QueryDataset*, const char*> lists[] = {
        {&DADevice, "col_achannel"}, {&DDDevice, "col_dchannel"},   {&DDODevice, "col_dochannel"},
        {&DKBHADevice, "col_kvna"},  {&DNIDevice, "col_nichannel"},
    };
    // Every list is closed and given its new statement before any of them is reopened.
    for (const auto& [list, column] : lists) {
        list->close();
        list->setSql(moduleListStatement(QLatin1String(column), uspd));
    }
    for (const auto& [list, column] : lists)
        list->open();
}

// Does nothing on SQLite. On Postgres the lock is keyed by transaction serial and USPD, so a new
// transaction or a different USPD takes it again.
void ConfigStore::lockForRenumbering() {
    if (!connection.isPostgres())
        return;
    const int uspd = currentUspd();
    const std::pair<quint64, int> lock{connection.transactionSerial(), uspd};
    // Held until the transaction ends: taking it again would only cost a round trip.
    if (connection.inTransaction() && renumberingLock_ == lock)
        return;
    lockUspdForRenumbering(connection, uspd);
    renumberingLock_ = lock;
}

// Records that this channel list was re-read inside the current transaction. The record is cleared
// when the transaction serial changes. numberNewChannel trusts the list's row count only for lists
// recorded here.
void ConfigStore::readChannelsUnderLock(Dataset& channels) {
    const quint64 transaction = connection.transactionSerial();
    if (channelsReadIn_ != transaction) {
        channelsReadIn_ = transaction;
        channelsRead_.clear();
    }
    channels.close();
    channels.open();
    channelsRead_.push_back(&channels);
}

// A new channel's position is the number of channels the USPD already holds. It comes from the
// list's own count when that list was re-read under the lock in this transaction, and from a COUNT
// query otherwise. With 3 analog rows stored, the position is 3 and type_num is "G4".
void ConfigStore::numberNewChannel(Dataset& channels, const ChannelKind& kind) {
    lockForRenumbering();
    int position = 0;
    if (connection.inTransaction() && channelsReadIn_ == connection.transactionSerial() &&
        std::find(channelsRead_.begin(), channelsRead_.end(), &channels) != channelsRead_.end()) {
        position = channels.recordCount();
    } else {
        QSqlQuery stored = runQuery(connection,
                                    QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id_uspd = ?")
                                        .arg(QLatin1String(kind.table)),
                                    {channels.fieldByName(u"id_uspd").value()});
        // A COUNT query that yields no row is reported as an engine error, and nothing is
        // numbered.
        if (!stored.next())
            throw engineError(stored.lastError());
        position = stored.value(0).toInt();
    }
    Field positionField = channels.fieldByName(QString::fromLatin1(kind.position));
    Field typeNum = channels.fieldByName(u"type_num");
    const QString number = channelNumber(kind, position);
    // Each field is written only when its value differs, so a row that already holds these numbers
    // is left untouched.
    if (positionField.value() != QVariant(qint64{position}))
        positionField.setAsInteger(position);
    if (typeNum.value() != QVariant(number))
        typeNum.setAsString(number);
}

// On Postgres the deletion lock is taken before any row goes. If it is refused, the error names
// the USPD and nothing is deleted.
void ConfigStore::deleteUspdRows(Dataset& uspd) {
    const int id = uspd.fieldByName(QStringLiteral("ID_USPD")).asInteger();
    if (connection.isPostgres() && !lockUspdForDeletion(connection, id)) {
        throw StoreError(QStringLiteral("УСПД «%1» открыт другим пользователем: удалить его "
                                        "нельзя.")
                             .arg(uspd.fieldByName(QStringLiteral("uspd_name")).asString()));
    }
    const QString n = QString::number(id);
    // Each statement replaces the shared command's text, so these deletes run one after another on
    // the connection. ChPreview is then emptied whole.
    for (const char* statement : kUspdCascade) {
        command.execute(QLatin1String(statement) + n);
    }
    command.execute(QStringLiteral("DELETE FROM ChPreview"));
}

// Runs from the module list's beforeDelete, so the module's channels across the five module-owned
// tables are gone before its own row.
void ConfigStore::deleteModuleChannels(Dataset& module) {
    const QString d = QString::number(module.fieldByName(QStringLiteral("ID_DEVICE")).asInteger());
    for (const char* statement : kModuleCascade) {
        command.execute(QLatin1String(statement) + d);
    }
}

// These lists still show the rows just deleted behind them, so each is read again. The on-board
// lists are not touched by a module deletion.
void ConfigStore::reopenModuleChannels() {
    for (Dataset* channels :
         std::initializer_list<Dataset*>{&tblSpecAChannel, &tblSpecDChannel, &tblSpecDOChannel,
                                         &tblSpecKBHA, &tblSpecNIChannel}) {
        channels->close();
        channels->open();
    }
}

// Skipped while exportInProgress is set or when the row has no positive device type. On-board
// kinds still need a positive type even though kBoardType is used in its place.
void ConfigStore::requeryTemplates(Dataset& channels, QueryDataset& templates,
                                   const QString& prefix, const QString& suffix, int boardType) {
    const int type = channels.fieldByName(QStringLiteral("T_DEVICE")).asInteger();
    if (type <= 0 || exportInProgress)
        return;
    QString sql = prefix + QString::number(boardType > 0 ? boardType : type) + suffix;
    // The template rows are reference data that no session changes, so a list that already
    // holds this statement's rows is current; most rows of a group share their module's type.
    if (templates.isOpen() && templates.statement() == sql)
        return;
    templates.close();
    templates.setSql(sql);
    templates.open();
}

// Only acts on an empty dataset while a USPD is current. A read-only store cannot add the row, so
// it throws and names the table.
void ConfigStore::giveDefaultRow(Dataset& dataset, const QStringList& zeroFields) {
    if (dataset.recordCount() > 0 || !hasCurrentUspd())
        return;
    if (connection.isReadOnly()) {
        throw StoreError(QStringLiteral("У УСПД нет строки таблицы %1, а базу конфигурации можно "
                                        "только читать: откройте УСПД в окне программы на базе, "
                                        "доступной для записи, и она будет создана")
                             .arg(dataset.tableName()));
    }
    // Another window or command may open the same new USPD at this moment: the row is counted
    // inside the write that adds it, so the USPD gets one, and a dataset that finds another's
    // row reads it instead.
    bool added = false;
    {
        Connection::Transaction transaction(connection);
        lockForRenumbering();
        // The count runs inside the transaction and after the lock. If another session already
        // added the row, the count is non-zero and no second row is appended.
        QSqlQuery stored = runQuery(
            connection,
            QStringLiteral("SELECT COUNT(*) FROM %1 WHERE id_uspd = ?").arg(dataset.tableName()),
            {currentUspd()});
        if (!stored.next())
            throw engineError(stored.lastError());
        if (stored.value(0).toInt() == 0) {
            dataset.append();
            for (const QString& field : zeroFields)
                dataset.fieldByName(field).setAsInteger(0);
            dataset.post();
            added = true;
        }
        transaction.commit();
    }
    // When another session's row was found, reopening reads it, so this dataset no longer appears
    // empty.
    if (!added) {
        dataset.close();
        dataset.open();
    }
}

}  // namespace orvet
