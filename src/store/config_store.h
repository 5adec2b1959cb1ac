#pragma once

#include <QString>
#include <deque>
#include <optional>
#include <utility>

#include "core/notice.h"
#include "store/command.h"
#include "store/connection.h"
#include "store/dataset.h"
#include "store/store_file.h"

namespace orvet {

struct ChannelKind;

// The configuration store as the program works on it: the connection to the store, every
// dataset of the store under its catalogue name with its statement and master link, the
// command object for statements without a result, and the reactions that keep the store
// consistent:
// - deleting a USPD (tblUSPD) deletes its rows of every per-USPD table, all or nothing;
// - deleting a module (tblSpecDevice) deletes its channels, all or nothing, and reopens the
//   five module channel datasets;
// - posting a module re-queries the five module lists for the current USPD;
// - a channel dataset's new current row re-queries its template list for the row's module
//   type (unless exportInProgress is set);
// - a new channel row is numbered when it is stored, after the USPD's channels of its kind
//   that the store holds then (position and type_num, as adding it gave them while nobody
//   else added any): whoever else adds channels to the USPD meanwhile, each number is given
//   once;
// - opening tblHeadline, tblShortArchive or tblMainArchive gives the current USPD its row.
// Every per-USPD dataset is a detail of tblUSPD on id_uspd.
class ConfigStore {
public:
    static inline const QString kStoreFile = QStringLiteral("Config.db");

    // The reactions that follow every single row, held back while a run moves through and
    // posts many rows that needs none of the lists they keep: the module-list refresh after
    // a posted module and the template re-query after a channel row becomes current. Each
    // held reaction only notes that it is due. catchUp() gives the reactions back and runs
    // each due one once, for the rows then current, which leaves the lists as the last of
    // them would have; later calls do nothing. Ending the hold without catchUp() gives the
    // reactions back without running them.
    class HeldReactions {
    public:
        HeldReactions(HeldReactions&& other) noexcept;
        HeldReactions& operator=(HeldReactions&&) = delete;
        ~HeldReactions() { release(); }

        void catchUp();

    private:
        friend class ConfigStore;
        using Event = Dataset::Handler Dataset::*;
        struct Held {
            Dataset* dataset;
            Event event;
            Dataset::Handler reaction;
            bool due = false;
        };

        explicit HeldReactions(std::initializer_list<std::pair<Dataset*, Event>> events);
        void release();

        std::deque<Held> held_;  // a deque: the stand-ins point at their entries
        bool released_ = false;
    };

    // Opens the store at `location` (a file path, created when missing, or a server address:
    // see StoreLocation) and the datasets opened at start; `access` says whether the work only
    // reads (StoreAccess). Throws StoreError when the store cannot be used.
    explicit ConfigStore(const QString& location = kStoreFile,
                         StoreAccess access = StoreAccess::ReadWrite);
    ConfigStore(const ConfigStore&) = delete;
    ConfigStore& operator=(const ConfigStore&) = delete;

    // What the user is told once when this opening created the store file, for the caller to
    // show; none when the store was there.
    const std::optional<Notice>& creation() const { return creation_; }

    // The dataset with the catalogue name `name`, or nullptr.
    Dataset* dataset(QStringView name) const { return connection.dataset(name); }
    // Opens every dataset of the store that is not open yet, in catalogue order.
    void openDatasets();
    // Replaces the five module lists' statements by those for the current USPD and opens
    // them (closed first, then opened in the same order). On a server store, the current USPD
    // is then the one this session has open: others cannot delete it.
    void refreshModuleLists();
    // Whether tblUSPD has a stored current row (one with its id_uspd), whatever its key: 0
    // is a key like any other.
    bool hasCurrentUspd() const;
    // The current USPD's id_uspd; 0 without a stored current row (see hasCurrentUspd).
    int currentUspd() const;
    // Numbering or renumbering the current USPD's rows (inside the caller's transaction on
    // connection, before it reads the numbers it continues from): on a server store, waits
    // until no other session numbers it and keeps the others waiting until the transaction
    // ends. On a store file the transaction holds the write lock from its start.
    void lockForRenumbering();
    // Reads the channel list `channels` again inside the caller's transaction, after
    // lockForRenumbering: until the transaction ends its rows are all the store holds of the
    // USPD, so a row added to it is numbered by their count without asking the store again.
    void readChannelsUnderLock(Dataset& channels);
    // Holds back the per-row reactions (see HeldReactions) until the object catches up or
    // ends.
    [[nodiscard]] HeldReactions holdReactions();

    // The statement of a module list for USPD `idUspd` (the list tests `countColumn`).
    static QString moduleListStatement(const QString& countColumn, int idUspd);

    Connection connection;

    TableDataset tblPort;
    TableDataset tblTypeIface;
    TableDataset tblBaud;
    TableDataset tblTypeTransf;
    TableDataset tblSign;
    QueryDataset tblTypeDevice;
    TableDataset tblUnitMeasure;
    TableDataset tblNChannel;
    TableDataset tblTAction;
    TableDataset tblChPreview;
    TableDataset tblUSPD;
    TableDataset tblHeadline;
    TableDataset tblShortArchive;
    TableDataset tblMainArchive;
    QueryDataset tblSpecInterFace;
    QueryDataset tblSpecDevice;
    QueryDataset tblSpecAChannel;
    QueryDataset tblSpecDChannel;
    QueryDataset tblSpecDOChannel;
    QueryDataset tblSpecKBHA;
    QueryDataset tblSpecNIChannel;
    QueryDataset tblSpecEmDChannel;
    QueryDataset tblSpecEmDOChannel;
    QueryDataset tblCallbackPhone;
    QueryDataset qryWConfig;

    QueryDataset DADevice;
    QueryDataset DDDevice;
    QueryDataset DDODevice;
    QueryDataset DKBHADevice;
    QueryDataset DNIDevice;

    QueryDataset DNAChannel;
    QueryDataset DNDChannel;
    QueryDataset DNDOChannel;
    QueryDataset DNKBHA;
    QueryDataset DNNIChannel;
    QueryDataset DNEmDChannel;
    QueryDataset DNEmDOChannel;

    Command command;

    // Set by the export apply while it runs; the template lists then stay as they are.
    bool exportInProgress = false;

private:
    void addLookupFields();
    void attachReactions();
    void deleteUspdRows(Dataset& uspd);
    void deleteModuleChannels(Dataset& module);
    void reopenModuleChannels();
    // `boardType` > 0: the on-board lists, whose statement names that type whatever the row.
    // A list already open on the same statement is left as it is.
    void requeryTemplates(Dataset& channels, QueryDataset& templates, const QString& prefix,
                          const QString& suffix, int boardType = 0);
    void giveDefaultRow(Dataset& dataset, const QStringList& zeroFields);
    void numberNewChannel(Dataset& channels, const ChannelKind& kind);

    std::optional<Notice> creation_;
    // The USPD this session has told the server it has open; -1: none.
    int heldOpen_ = -1;
    // The transaction (its serial) and USPD of the last renumbering lock taken.
    std::pair<quint64, int> renumberingLock_{0, -1};
    // The transaction (its serial) whose lock the listed channel lists were read under.
    quint64 channelsReadIn_ = 0;
    std::vector<const Dataset*> channelsRead_;
};

}  // namespace orvet
