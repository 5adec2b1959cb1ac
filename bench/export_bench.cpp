// The export preview ("Дальше >>") beside bare baselines, on a USPD with 10 000 channels of
// every kind and a dispatch database on a throw-away PostgreSQL server reached through ODBC,
// whose target USPD already holds every channel (exporting again: every row an update):
//   Preview_Layer     the program's preview: each kind compressed, the target's Channels
//                     rows read once, 10 000 preview rows written into the store and read
//                     back for the grid
//   Preview_Bare      the same work by hand, in one store transaction: the old preview rows
//                     deleted, one bulk select of the target's Channels rows, each kind's
//                     channels read with a bare QSqlQuery and written into ChPreview through
//                     one bare prepared INSERT with the layer's columns
//   PerChannel_Bare   one existence query per channel through a bare QSqlQuery, as a preview
//                     that asks the database channel by channel would
// The ratio of the medians layer/bare is printed at the end; the goal is at most 1.3.
#include <benchmark/benchmark.h>

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

#include "bench_support.h"
#include "export/dispatch_database.h"
#include "export/export_plan.h"
#include "support/dispatch_server.h"

namespace orvet {
namespace {

class Bench : public BenchStore {
public:
    Bench() : server_(testing::DispatchServer::Postgres) {
        db().transaction();
        const qint64 uspd = addUspdWithSettings();
        addNumberedChannels(uspd, addMixedModules(uspd, addInterfaces(uspd, {1}), {}));
        db().commit();
        openFirstUspd();

        const QString connectString = server_.newDatabase();
        if (connectString.isEmpty())
            throw StoreError(server_.why());
        dispatch_.connectTo(connectString);
        QSqlQuery query(dispatchDb());
        query.prepare(QStringLiteral("INSERT INTO USD (Name) VALUES ('Котельная')"));
        exec(query);
        query.prepare(QStringLiteral("SELECT max(ID_USPD) FROM USD"));
        exec(query);
        query.next();
        target_ = query.value(0).toInt();
        // The first export fills Channels.
        buildPreview(dm(), dispatch_, target_);
        applyPreview(dm(), dispatch_, target_);
    }

    DispatchDatabase& dispatch() { return dispatch_; }
    QSqlDatabase dispatchDb() { return dispatch_.ADOConnection2.database(); }
    int target() const { return target_; }

private:
    testing::DispatchServer server_;
    DispatchDatabase dispatch_;
    int target_ = 0;
};

Bench& bench() {
    static Bench instance;
    return instance;
}

int channelCount() {
    int count = 0;
    for (const BenchKind& kind : kBenchKinds)
        count += kind.count;
    return count;
}

void Preview_Layer(benchmark::State& state) {
    for (auto _ : state) {
        buildPreview(bench().dm(), bench().dispatch(), bench().target());
        benchmark::DoNotOptimize(bench().dm().tblChPreview.recordCount());
    }
    if (bench().dm().tblChPreview.recordCount() != channelCount())
        state.SkipWithError("the preview does not hold every channel");
}

void Preview_Bare(benchmark::State& state) {
    QSqlDatabase store = bench().db();
    QSqlQuery target(bench().dispatchDb());
    target.setForwardOnly(true);
    target.prepare(QStringLiteral("select * from Channels where id_uspd=?"));
    QSqlQuery clear(store);
    clear.prepare(QStringLiteral("DELETE FROM ChPreview"));
    QSqlQuery channels(store);
    channels.setForwardOnly(true);
    QSqlQuery insert(store);
    insert.prepare(QStringLiteral(
        "insert into ChPreview (recaction, typechan, name, numchan, needmain, needshort, "
        "needsumm, needcurrent, needcurrdiskret, needevents, id_units, typedevice, num_iface, "
        "numdevice, numchandev) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    for (auto _ : state) {
        store.transaction();
        exec(clear);
        target.addBindValue(bench().target());
        exec(target);
        QSet<QString> existing;
        while (target.next()) {
            existing.insert(target.value(QStringLiteral("TypeChan")).toString().trimmed() +
                            target.value(QStringLiteral("NumChan")).toString());
        }
        int rows = 0;
        for (const BenchKind& kind : kBenchKinds) {
            const QString letter = QLatin1String(kind.letter);
            channels.prepare(QStringLiteral("select * from %1 order by %2")
                                 .arg(QLatin1String(kind.table), QLatin1String(kind.key)));
            exec(channels);
            const QSqlRecord record = channels.record();
            const int position = record.indexOf(QLatin1String(kind.position));
            const int name = record.indexOf(QStringLiteral("name"));
            const int unit = record.indexOf(QStringLiteral("u_measure"));
            const int type = record.indexOf(QStringLiteral("t_device"));
            const int iface = record.indexOf(QStringLiteral("num_iface"));
            const int device = record.indexOf(QStringLiteral("numdevice"));
            const int channel = record.indexOf(QStringLiteral("n_channel"));
            while (channels.next()) {
                const int number = channels.value(position).toInt() + 1;
                const QVariant zero(0);
                insert.addBindValue(existing.contains(letter + QString::number(number)) ? 2 : 1);
                insert.addBindValue(letter);
                insert.addBindValue(channels.value(name));
                insert.addBindValue(number);
                for (int flag = 0; flag < 6; ++flag)
                    insert.addBindValue(zero);
                insert.addBindValue(unit < 0 ? QVariant() : channels.value(unit));
                insert.addBindValue(channels.value(type));
                insert.addBindValue(channels.value(iface));
                insert.addBindValue(channels.value(device));
                insert.addBindValue(channels.value(channel).toInt() + 1);
                exec(insert);
                ++rows;
            }
        }
        store.commit();
        if (rows != channelCount() || existing.size() != channelCount())
            state.SkipWithError("the preview does not hold every channel");
    }
}

void PerChannel_Bare(benchmark::State& state) {
    QSqlQuery query(bench().dispatchDb());
    query.setForwardOnly(true);
    for (auto _ : state) {
        int found = 0;
        for (const BenchKind& kind : kBenchKinds) {
            query.prepare(QStringLiteral("select * from Channels where TypeChan='%1' and "
                                         "NumChan=? and ID_USPD=?")
                              .arg(QLatin1String(kind.letter)));
            for (int number = 1; number <= kind.count; ++number) {
                query.addBindValue(number);
                query.addBindValue(bench().target());
                exec(query);
                found += query.next() ? 1 : 0;
            }
        }
        if (found != channelCount())
            state.SkipWithError("a channel was not found");
    }
}

BENCHMARK(Preview_Layer)->Unit(benchmark::kMillisecond)->Iterations(2)->Repetitions(5);
BENCHMARK(Preview_Bare)->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(5);
BENCHMARK(PerChannel_Bare)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

}  // namespace
}  // namespace orvet

int main(int argc, char** argv) {
    return orvet::runBenchmarks(argc, argv, "export_bench", {"Preview"}, 1.3);
}
