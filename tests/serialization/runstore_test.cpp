// The run store on SQLite and on a throwaway PostgreSQL server: how a number
// moves between its states, what happens to the numbers of stations that
// are gone, the conversion of an earlier text run file, and stores that are
// input to be checked, never trusted.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "serialization/runstore.h"
#include "support/fakes.h"
#include "support/pgcluster.h"

using namespace vx;

namespace {

SerialRunSettings Settings(std::int64_t start, std::int64_t quantity) {
    SerialRunSettings s;
    s.mode = SerialMode::Retlw;
    s.start = start;
    s.quantity = quantity;
    s.address = 0x3F0;
    s.bytes = 2;
    return s;
}

// A station of this host whose process has ended.
StationId DeadStation() {
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    StationId id = ThisStation();
    id.pid = child;
    return id;
}

// A run file of the earlier text form, saved with Windows line ends.
const char* const kTextRun =
    "vormex serial run 1\r\nmode eeprom\r\nstart 100\r\nincrement 2\r\nquantity 10\r\naddress 0x4\r\n"
    "bytes 2\r\nnext 4\r\ncount 2\r\nreturned 1\r\nreserved 3 4294967 12345\r\nend\r\n";

std::int64_t Value(const RunStore::Taken& t) { return t.result == RunStore::Take::Reserved ? t.reservation.value : -1; }

class RunStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (server()) {
            auto& cluster = test::SharedPgCluster();
            if (!cluster.running())
                GTEST_SKIP() << "skipped: " << cluster.whyNot();
            path = cluster.newDatabase();
            ASSERT_FALSE(path.empty());
        } else {
            path = rig.dir + "run.db";
        }
        std::string error;
        ASSERT_TRUE(RunStore::create(path, Settings(1000, 6), error)) << error;
        store = RunStore::open(path, error);
        ASSERT_TRUE(store) << error;
    }
    bool server() const { return GetParam() == "postgres"; }
    SerialRunState state() {
        std::string error;
        auto s = store->load(error);
        EXPECT_TRUE(s) << error;
        return s.value_or(SerialRunState{});
    }

    test::TestRig rig;
    std::string path;
    std::unique_ptr<RunStore> store;
    const StationId me = ThisStation();
    const RunStore::Check any = [](const SerialRunSettings&) { return std::nullopt; };
};

TEST_P(RunStoreTest, NumbersMoveFromReservedThroughWritingToRecordedOrBack) {
    std::string error;
    const std::string record = rig.dir + "SERIAL_LOG.txt";
    EXPECT_FALSE(RunStore::create(path, Settings(0, 1), error));  // never over an existing run

    // Refused by the placement inside the reserving transaction: nothing is taken.
    const auto refused = store->reserve(me, [](const SerialRunSettings& s) {
        return s.address == 0x3F0 ? std::optional<std::string>("no room") : std::nullopt;
    });
    EXPECT_EQ(refused.result, RunStore::Take::Refused);
    EXPECT_EQ(refused.error, "no room");
    EXPECT_EQ(state().nextValue(), 1000);

    const auto a = store->reserve(me, any);
    ASSERT_EQ(Value(a), 1000) << a.error;
    EXPECT_EQ(a.reservation.settings, Settings(1000, 6));
    EXPECT_FALSE(store->commit(a.reservation, record, "never", error));  // not written yet: not recorded
    ASSERT_TRUE(store->markWriting(a.reservation, error)) << error;
    EXPECT_EQ(state().values(NumberState::Writing), std::vector<std::int64_t>{1000});
    ASSERT_TRUE(store->commit(a.reservation, record, "chip 1000", error)) << error;
    EXPECT_TRUE(store->commit(a.reservation, record, "chip 1000", error));  // a retry records nothing twice
    EXPECT_EQ(test::ReadFileBytes(record), "chip 1000\r\n");

    // A failed chip's number, reserved or already written, goes back and comes first.
    const auto b = store->reserve(me, any);
    ASSERT_TRUE(store->giveBack(b.reservation, error)) << error;
    const auto c = store->reserve(me, any);
    EXPECT_EQ(Value(c), 1001);
    ASSERT_TRUE(store->markWriting(c.reservation, error));
    ASSERT_TRUE(store->giveBack(c.reservation, error));
    EXPECT_FALSE(store->markWriting(c.reservation, error));  // given back: no longer this station's
    EXPECT_EQ(state().values(NumberState::Returned), std::vector<std::int64_t>{1001});

    // A station holds one number: reserving again gives the earlier one up.
    const auto d = store->reserve(me, any), e = store->reserve(me, any);
    EXPECT_EQ(Value(d), 1001);
    EXPECT_EQ(Value(e), 1001);
    const SerialRunState s = state();
    EXPECT_EQ(s.recorded(), 1);
    EXPECT_EQ(s.count(NumberState::Reserved), 1);
    EXPECT_EQ(s.nextIndex, 2);
}

TEST_P(RunStoreTest, GoneStationsNumbersReturnUnlessTheChipMayHoldThem) {
    std::string error;
    {
        // Another station's session: one number being written, one reserved.
        // The processes named are gone; its lock (SQLite) or session (server) is what lives.
        auto other = RunStore::open(path, error);
        ASSERT_TRUE(other) << error;
        const auto written = other->reserve(DeadStation(), any);
        ASSERT_TRUE(other->markWriting(written.reservation, error));
        EXPECT_EQ(Value(other->reserve(DeadStation(), any)), 1001);
        EXPECT_EQ(Value(store->reserve(me, any)), 1002);
        ASSERT_TRUE(store->giveBack(store->reserve(me, any).reservation, error));
    }
    // The server sees the session end a moment after it was closed; the kernel at once.
    SerialRunState s = store->load(error, true).value_or(SerialRunState{});
    for (int i = 0; i < 100 && s.count(NumberState::Reserved) + s.count(NumberState::Writing) > 0; ++i) {
        usleep(20000);
        s = store->load(error, true).value_or(SerialRunState{});
    }
    EXPECT_EQ(s.values(NumberState::Settle), std::vector<std::int64_t>{1000});
    EXPECT_EQ(s.nextValue(), 1001);

    // Settling: only a number to settle, and nothing changes otherwise.
    EXPECT_FALSE(store->settle(1001, true, "", "", error));
    EXPECT_EQ(error, "シリアル番号 1001 は確認待ちの番号ではありません。");
    EXPECT_FALSE(store->settle(1000000, false, "", "", error));
    EXPECT_EQ(store->load(error)->values(NumberState::Settle), std::vector<std::int64_t>{1000});
    ASSERT_TRUE(store->settle(1000, true, rig.dir + "SERIAL_LOG.txt", "settled 1000", error)) << error;
    EXPECT_FALSE(store->settle(1000, false, "", "", error));
    EXPECT_EQ(state().recorded(), 1);
    EXPECT_EQ(test::ReadFileBytes(rig.dir + "SERIAL_LOG.txt"), "settled 1000\r\n");

    // The rest of the run, lowest first; then finished.
    std::vector<std::int64_t> values;
    for (auto t = store->reserve(me, any); t.result == RunStore::Take::Reserved; t = store->reserve(me, any)) {
        values.push_back(t.reservation.value);
        ASSERT_TRUE(store->markWriting(t.reservation, error));
        ASSERT_TRUE(store->commit(t.reservation, "", "", error));
    }
    EXPECT_EQ(values, (std::vector<std::int64_t>{1001, 1002, 1003, 1004, 1005}));
    EXPECT_EQ(store->reserve(me, any).result, RunStore::Take::Finished);
    EXPECT_EQ(state().recorded(), 6);
}

TEST_P(RunStoreTest, AnExportRacingLiveStationsHandsOutNoNumberTwice) {
    std::string error;
    ASSERT_TRUE(store->startRun(Settings(2000, 300), error)) << error;
    std::mutex mutex;
    std::set<std::int64_t> handedOut;  // by the run before it moved
    auto station = [&](int k) {
        std::string err;
        auto own = RunStore::open(path, err);
        ASSERT_TRUE(own) << err;
        StationId id = me;
        id.pid = 4000000 + k;  // a station of its own: none gives up another's number
        for (;;) {
            const auto t = own->reserve(id, any);
            if (t.result != RunStore::Take::Reserved)
                return;
            {
                std::lock_guard lock(mutex);
                handedOut.insert(t.reservation.value);
            }
            ASSERT_TRUE(own->markWriting(t.reservation, err)) << err;
            ASSERT_TRUE(own->commit(t.reservation, "", "chip", err)) << err;
        }
    };
    std::vector<std::thread> stations;
    for (int k = 0; k < 3; ++k)
        stations.emplace_back(station, k);
    const std::string target = rig.dir + "moved.db";
    bool moved = false;
    for (bool started = false; !started; std::this_thread::sleep_for(std::chrono::milliseconds(1))) {
        std::lock_guard lock(mutex);
        started = handedOut.size() >= 10;
    }
    for (int tries = 0; tries < 2000 && !moved; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        moved = store->moveRun(target, error);
    }
    for (auto& s : stations)
        s.join();
    ASSERT_TRUE(moved) << error;
    EXPECT_FALSE(handedOut.empty());

    // The moved run goes on from where the stations stopped.
    auto exported = RunStore::open(target, error);
    ASSERT_TRUE(exported) << error;
    for (;;) {
        const auto t = exported->reserve(me, any);
        if (t.result != RunStore::Take::Reserved)
            break;
        EXPECT_EQ(handedOut.count(t.reservation.value), 0u) << t.reservation.value;
        ASSERT_TRUE(exported->markWriting(t.reservation, error) && exported->commit(t.reservation, "", "x", error));
    }
    const auto after = exported->load(error);
    ASSERT_TRUE(after) << error;
    EXPECT_EQ(after->recorded(), 300);
}

INSTANTIATE_TEST_SUITE_P(Stores, RunStoreTest, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

// SQLite stations of this machine live while they hold their lock, whatever
// process id or host name they give (a container, its own pid namespace);
// another machine's are its own to judge; an earlier boot's are gone.
TEST(RunStoreStations, LocksTellThisMachinesStationsOtherMachinesAreNeverReapedEarlierBootsAre) {
    const StationId me = ThisStation();
    StationId otherMachine = me, earlierBoot = me, container = me;
    otherMachine.host += "-other";
    otherMachine.boot = "11111111-1111-1111-1111-111111111111";
    earlierBoot.boot = "00000000-0000-0000-0000-000000000000";
    container.host += "-container";
    container.pid = 1;  // as its own pid namespace names it
    EXPECT_EQ(StationAlive(otherMachine, me), true);
    EXPECT_EQ(StationAlive(earlierBoot, me), false);
    EXPECT_EQ(StationAlive(container, me), std::nullopt);

    test::TestRig rig;
    const std::string path = rig.dir + "run.db";
    std::string error;
    ASSERT_TRUE(RunStore::create(path, Settings(0, 10), error));
    auto ok = [](const SerialRunSettings&) { return std::optional<std::string>(); };
    int up[2], down[2];
    ASSERT_EQ(pipe(up), 0);
    ASSERT_EQ(pipe(down), 0);
    auto tell = [](int fd) { EXPECT_EQ(write(fd, "x", 1), 1); };
    auto hear = [](int fd) {
        char c = 0;
        return read(fd, &c, 1) == 1;
    };
    const pid_t station = fork();
    if (station == 0) {
        // Numbers of stations gone at once; then one of the container, writing, kept.
        std::string err;
        auto child = RunStore::open(path, err);
        const auto far = child->reserve(otherMachine, ok);
        const auto old = child->reserve(earlierBoot, ok);
        child->markWriting(old.reservation, err);
        child.reset();
        child = RunStore::open(path, err);
        const auto mine = child->reserve(container, ok);
        const bool marked = child->markWriting(mine.reservation, err);
        tell(up[1]);
        // Its lock let go while it lives (reaped while alive), then its chip recorded.
        hear(down[0]);
        child.reset();
        tell(up[1]);
        hear(down[0]);
        child = RunStore::open(path, err);
        _exit(marked && far.result == RunStore::Take::Reserved && child->commit(mine.reservation, "", "", err) ? 0 : 1);
    }
    auto store = RunStore::open(path, error);
    ASSERT_TRUE(hear(up[0]));
    auto s = store->load(error, true);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->values(NumberState::Reserved), std::vector<std::int64_t>{0});  // the other machine's
    EXPECT_EQ(s->values(NumberState::Settle), std::vector<std::int64_t>{1});    // the earlier boot's
    EXPECT_EQ(s->values(NumberState::Writing), std::vector<std::int64_t>{2});   // locked: alive
    tell(down[1]);
    ASSERT_TRUE(hear(up[0]));
    EXPECT_EQ(store->load(error, true)->values(NumberState::Settle), (std::vector<std::int64_t>{1, 2}));
    tell(down[1]);
    int status = 0;
    waitpid(station, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(store->load(error)->values(NumberState::Settle), std::vector<std::int64_t>{1});

    // The other machine's number, written by a station that died there: settled
    // only when the operator names that machine.
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "UPDATE serial_number SET state = 'writing' WHERE idx = 0", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    EXPECT_FALSE(store->settle(0, false, "", "", error));
    EXPECT_NE(error.find("別の PC のステーション " + otherMachine.host), std::string::npos) << error;
    EXPECT_FALSE(store->settle(0, false, "", "", error, me.host));
    ASSERT_TRUE(store->settle(0, false, "", "", error, otherMachine.host)) << error;
    EXPECT_EQ(store->load(error)->nextValue(), 0);
}

TEST(RunStoreFiles, TextRunFileIsConvertedOnceWithItsLineEnds) {
    test::TestRig rig;
    const std::string path = rig.dir + "run.txt";
    const std::string text = kTextRun;
    test::WriteFileBytes(path, text);
    std::string error, note;
    auto store = RunStore::open(path, error, &note);
    ASSERT_TRUE(store) << error;
    EXPECT_NE(note.find("run.txt.old"), std::string::npos) << note;
    EXPECT_EQ(test::ReadFileBytes(path + ".old"), text);
    auto s = store->load(error);
    EXPECT_EQ(s->settings.mode, SerialMode::Eeprom);
    EXPECT_EQ(s->recorded(), 2);
    EXPECT_EQ(s->nextValue(), 102);                                   // the returned number first
    EXPECT_EQ(s->values(NumberState::Settle), std::vector<std::int64_t>{106});  // the chip may hold it
    store.reset();
    note.clear();
    ASSERT_TRUE(RunStore::open(path, error, &note));
    EXPECT_EQ(note, "");  // once
}

// Not runs, damaged runs, a newer schema: refused with the reason, byte for byte unchanged.
TEST(RunStoreFiles, BadStoresAreRefusedUnchanged) {
    test::TestRig rig;
    std::string error;
    const std::string text = kTextRun;
    auto refused = [&](const std::string& name, const std::string& bytes, const std::string& says) {
        test::WriteFileBytes(rig.dir + name, bytes);
        EXPECT_FALSE(RunStore::open(rig.dir + name, error)) << name;
        EXPECT_NE(error.find(says), std::string::npos) << name << ": " << error;
        EXPECT_EQ(test::ReadFileBytes(rig.dir + name), bytes) << name;
        EXPECT_FALSE(std::filesystem::exists(rig.dir + name + ".old")) << name;
    };
    refused("empty", "", "シリアル番号の管理ファイルではありません");
    refused("other.txt", "hello\n", "シリアル番号の管理ファイルではありません");
    std::string counted = text;
    counted.replace(counted.find("count 2"), 7, "count 9223372036854775807");
    refused("counted.txt", counted, "番号の数が合いません");
    std::string bigPid = text;
    bigPid.replace(bigPid.find("4294967 "), 8, "4294967297 ");
    refused("pid.txt", bigPid, "壊れています");
    // A huge file with the earlier header and no line end: refused unread (it is sparse).
    test::WriteFileBytes(rig.dir + "huge.txt", text.substr(0, text.find('\r')));
    std::filesystem::resize_file(rig.dir + "huge.txt", std::uintmax_t{8} << 30);
    EXPECT_FALSE(RunStore::open(rig.dir + "huge.txt", error));
    EXPECT_NE(error.find("シリアル番号の管理ファイルではありません"), std::string::npos) << error;
    EXPECT_EQ(std::filesystem::file_size(rig.dir + "huge.txt"), std::uintmax_t{8} << 30);

    auto edited = [&](const std::string& name, const std::string& sql) {
        const std::string file = rig.dir + name;
        EXPECT_TRUE(RunStore::create(file, Settings(0, 5), error)) << error;
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
        sqlite3_close(db);
        return test::ReadFileBytes(file);
    };
    sqlite3* foreign = nullptr;
    sqlite3_open((rig.dir + "foreign.db").c_str(), &foreign);
    sqlite3_exec(foreign, "CREATE TABLE parts (name TEXT)", nullptr, nullptr, nullptr);
    sqlite3_close(foreign);
    refused("foreign.db", test::ReadFileBytes(rig.dir + "foreign.db"), "シリアル番号の管理ファイルではありません");
    refused("newer.db", edited("newer.db", "UPDATE vormex_meta SET value = '9' WHERE name = 'schema'"), "新しい版");
    edited("quantity.db", "UPDATE serial_run SET quantity = 9223372036854775807");
    edited("station.db", "INSERT INTO serial_number VALUES (1, 0, 'reserved', 7, 'h', 'b', 4294967297, 1, 0);"
                         "UPDATE serial_run SET next_index = 1");
    for (const char* name : {"quantity.db", "station.db"}) {
        auto bad = RunStore::open(rig.dir + name, error);
        ASSERT_TRUE(bad) << error;  // the schema is fine; the run is not
        EXPECT_FALSE(bad->load(error));
        EXPECT_EQ(bad->reserve(ThisStation(), nullptr).result, RunStore::Take::Error);
        EXPECT_NE(error.find("壊れています"), std::string::npos) << error;
    }
    EXPECT_FALSE(RunStore::open(test::PgCluster::unreachable(), error));
    EXPECT_NE(error.find("PostgreSQL サーバーに接続できません"), std::string::npos) << error;
}

// A server's password is never shown, in whichever form the URI gives it.
TEST(RunStoreFiles, ServerPasswordsAreNeverShown) {
    EXPECT_EQ(ShownStorePath("postgresql://line:secret@db.example/run"), "postgresql://line:***@db.example/run");
    EXPECT_EQ(ShownStorePath("postgres://db/run?user=line&password=secret&sslmode=require"),
              "postgres://db/run?user=line&password=***&sslmode=require");
    EXPECT_EQ(ShownStorePath("postgresql://db/run?password=secret"), "postgresql://db/run?password=***");
    EXPECT_EQ(ShownStorePath("postgresql://db/run?oldpassword=x"), "postgresql://db/run?oldpassword=x");
    EXPECT_EQ(ShownStorePath("/data/pass:word@run.db"), "/data/pass:word@run.db");
}

void Exec(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
}

// A value is never handed out twice, whatever an editor did to the settings;
// a store of the earlier schema learns its rows' values once.
TEST(RunStoreFiles, ValuesAreUniqueEvenWhenTheSettingsAreEdited) {
    test::TestRig rig;
    const std::string path = rig.dir + "run.db";
    std::string error;
    ASSERT_TRUE(RunStore::create(path, Settings(5000, 10), error));
    auto store = RunStore::open(path, error);
    const auto ok = [](const SerialRunSettings&) { return std::optional<std::string>(); };
    for (int i = 0; i < 2; ++i) {
        const auto t = store->reserve(ThisStation(), ok);
        ASSERT_TRUE(store->markWriting(t.reservation, error) && store->commit(t.reservation, "", "", error)) << error;
    }
    store.reset();
    // Start one lower: indexes 1 and 2 would give 5000 and 5001 again.
    Exec(path, "UPDATE serial_run SET start_value = 4999");
    const std::string edited = test::ReadFileBytes(path);
    store = RunStore::open(path, error);
    ASSERT_TRUE(store) << error;
    EXPECT_FALSE(store->load(error));
    EXPECT_NE(error.find("壊れています: シリアル番号 5000 "), std::string::npos) << error;
    EXPECT_EQ(store->reserve(ThisStation(), ok).result, RunStore::Take::Error);
    store.reset();
    EXPECT_EQ(test::ReadFileBytes(path), edited);
    // The schema itself refuses a second row of one value.
    Exec(path, "UPDATE serial_run SET start_value = 5000");
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    EXPECT_NE(sqlite3_exec(db, "INSERT INTO serial_number VALUES (1, 5, 'returned', 0, '', '', 0, 0, 5000)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    // Schema 1: rows without values; upgraded at the first open, numbers kept.
    const std::string old = rig.dir + "old.db";
    Exec(old,
         "CREATE TABLE vormex_meta (name TEXT PRIMARY KEY, value TEXT NOT NULL);"
         "CREATE TABLE serial_run (id BIGINT PRIMARY KEY, mode TEXT NOT NULL, start_value BIGINT NOT NULL, "
         "increment BIGINT NOT NULL, quantity BIGINT NOT NULL, address BIGINT NOT NULL, bytes BIGINT NOT NULL, "
         "next_index BIGINT NOT NULL, created TEXT NOT NULL, moved_to TEXT NOT NULL);"
         "CREATE TABLE serial_number (run BIGINT NOT NULL, idx BIGINT NOT NULL, state TEXT NOT NULL, "
         "token BIGINT NOT NULL, host TEXT NOT NULL, boot TEXT NOT NULL, pid BIGINT NOT NULL, started BIGINT NOT NULL, "
         "PRIMARY KEY (run, idx));"
         "CREATE TABLE serial_record (run BIGINT NOT NULL, idx BIGINT NOT NULL, line TEXT NOT NULL, "
         "PRIMARY KEY (run, idx));"
         "INSERT INTO vormex_meta VALUES ('format', 'vormex serial run'), ('schema', '1');"
         "INSERT INTO serial_run VALUES (1, 'retlw', 100, 2, 10, 1008, 2, 3, 'x', '');"
         "INSERT INTO serial_number VALUES (1, 0, 'recorded', 5, '', '', 0, 0), (1, 1, 'returned', 6, '', '', 0, 0);");
    store = RunStore::open(old, error);
    ASSERT_TRUE(store) << error;
    const auto s = store->load(error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->values(NumberState::Returned), std::vector<std::int64_t>{102});
    EXPECT_EQ(Value(store->reserve(ThisStation(), ok)), 102);
    store.reset();
    Exec(old, "UPDATE serial_run SET increment = 1");  // 100 and 102 no longer agree
    EXPECT_FALSE(RunStore::open(old, error)->load(error));
    EXPECT_NE(error.find("シリアル番号 102 "), std::string::npos) << error;
}

// A number already settled or given back has nothing left to give; an update
// that failed is no such thing and is said.
TEST(RunStoreFiles, AGiveBackThatFailedIsSaid) {
    test::TestRig rig;
    const std::string path = rig.dir + "run.db";
    std::string error;
    ASSERT_TRUE(RunStore::create(path, Settings(0, 5), error));
    auto store = RunStore::open(path, error);
    const auto t = store->reserve(ThisStation(), nullptr);
    Exec(path, "ALTER TABLE serial_number RENAME TO elsewhere");
    EXPECT_FALSE(store->giveBack(t.reservation, error));
    EXPECT_NE(error, "");
    Exec(path, "ALTER TABLE elsewhere RENAME TO serial_number");
    ASSERT_TRUE(store->giveBack(t.reservation, error)) << error;
    EXPECT_TRUE(store->giveBack(t.reservation, error)) << error;  // already given back
    EXPECT_EQ(store->load(error)->values(NumberState::Returned), std::vector<std::int64_t>{0});
}

}  // namespace
