// zevimport -f sql and -f sqlite as a user runs them: the script loaded into a real PostgreSQL
// server with psql, the SQLite database read back through libsqlite3, on tables made here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if ZEV_HAVE_SQLITE
#include <sqlite3.h>
#endif

#include "dbf_builder.h"
#include "filter_api.h"
#include "postgres_server.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using zevgen::DbfBuilder;

using zevtest::Outcome;
using zevtest::quote;
using zevtest::slurp;

std::string program() { return zevtest::binaryDir() + "/bin/zevimport"; }

// A table whose names are SQL keywords and whose values are what breaks careless SQL writers,
// in code page 1252: quotes, backslashes, line breaks and non-ASCII in text and memo; blank and
// overflowed numbers; every date and logical form; a deleted record.
DbfBuilder keywordTable() {
    DbfBuilder table(zevgen::dbase3Memo);
    table.languageDriver(0x03)
        .field("ID", 'N', 3)
        .field("SELECT", 'C', 30)
        .field("USER", 'C', 12)
        .field("AMOUNT", 'N', 8, 2)
        .field("WHOLE", 'N', 4)
        .field("BORN", 'D', 8)
        .field("OK", 'L', 1)
        .field("NOTE", 'M', 10);
    table.record({"1", "it's \"quoted\" \\back\\", "Zo\xEB \xC5ngstr\xF6m", "12.50", "42",
                  "20240229", "T",
                  "line one\r\nGr\xFC\xDF"
                  "e \\N \"x\""});
    table.record({"2", "", "", "", "", "", "?", ""});
    table.record({"3", "over", "flow", "********", "****", "00000000", "F", ""});
    table.deletedRecord({"4", "deleted", "gone", "1", "1", "20000101", "T", "gone memo"});
    table.record({"5", "lower t", "", "-.5", "-7", "19000101", "t", ""});
    table.record({"6", "lower f", "", "0.00", "0", "99991231", "f", ""});
    table.record({"7", "Y", "", "", "", "20230231", "Y", ""});
    table.record({"8", "N", "", "", "", "abcdefgh", "N", ""});
    table.record({"9", "y", "", "", "", "", "y", ""});
    table.record({"10", "n", "", "", "", "", "n", ""});
    return table;
}

// What both databases hold for keywordTable, one row per line, columns split by '|', null as
// "null", ordered by id.
const char *const kKeywordRows = "1|it's \"quoted\" \\back\\|Zo\xC3\xAB "
                                 "\xC3\x85ngstr\xC3\xB6m|12.50|42|2024-02-29|true|line one\n"
                                 "Gr\xC3\xBC\xC3\x9F"
                                 "e \\N \"x\"\n"
                                 "2|null|null|null|null|null|null|null\n"
                                 "3|over|flow|null|null|null|false|null\n"
                                 "5|lower t|null|-0.50|-7|1900-01-01|true|null\n"
                                 "6|lower f|null|0.00|0|9999-12-31|false|null\n"
                                 "7|Y|null|null|null|null|true|null\n"
                                 "8|N|null|null|null|null|false|null\n"
                                 "9|y|null|null|null|null|true|null\n"
                                 "10|n|null|null|null|null|false|null\n";

class Database : public zevtest::TempFolder {
protected:
    std::string path(const std::string &name) const { return (dir / name).string(); }

    Outcome run(const std::string &arguments) const {
        const fs::path out = dir / "stdout", err = dir / "stderr";
        const std::string command = "cd " + quote(dir.string()) + " && LC_ALL=C.UTF-8 " +
                                    quote(program()) + " " + arguments + " < /dev/null > " +
                                    quote(out.string()) + " 2> " + quote(err.string());
        const int status = std::system(command.c_str());
        Outcome result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = slurp(out);
        result.err = slurp(err);
        return result;
    }

    // Starts zevimport on its own, waits until `working` says it is under way, sends `signal`,
    // and gives its exit code.
    static pid_t start(const std::vector<std::string> &arguments) {
        const pid_t child = fork();
        if (child == 0) {
            std::vector<char *> argv;
            std::string name = program();
            argv.push_back(name.data());
            std::vector<std::string> copies = arguments;
            for (std::string &argument : copies) {
                argv.push_back(argument.data());
            }
            argv.push_back(nullptr);
            std::freopen("/dev/null", "w", stderr);
            execv(name.c_str(), argv.data());
            _exit(127);
        }
        return child;
    }

    static int stop(pid_t child, int signal) {
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // For the SQLite output: it is under way once its transaction has begun (the journal is
    // there), and the signal handler is in place before that.
    int interruptedSqlite(const std::string &database, int signal) const {
        const pid_t child = start({path("big.dbf"), "-f", "sqlite", "-o", database});
        for (int i = 0; i < 1000 && !fs::exists(database + "-journal"); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return stop(child, signal);
    }

    // A table large enough that importing it takes a few seconds.
    void writeBigTable(const std::string &name) const {
        zevgen::TableOptions options;
        zevgen::DbfFileWriter writer(
            path(name), options, {{"ID", 'N', 8, 0}, {"NAME", 'C', 40, 0}, {"BORN", 'D', 8, 0}});
        for (int i = 0; i < 1500000; ++i) {
            const std::vector<std::string> values{std::to_string(i),
                                                  "name number " + std::to_string(i), "20240115"};
            writer.record(values);
        }
        writer.finish();
    }
};

// --- PostgreSQL --------------------------------------------------------------------------------

class Postgres : public Database {
protected:
    static inline std::unique_ptr<zevimport::PostgresServer> server;
    static inline std::string whyNot;
    static void SetUpTestSuite() { server = zevimport::PostgresServer::start(whyNot); }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!server) {
            GTEST_SKIP() << "no PostgreSQL server for the test (scripts/install-deps installs it): "
                         << whyNot;
        }
        Database::SetUp();
    }

    std::string notes; // what the last load's zevimport said on stderr

    // zevimport -f sql into a file the server's user can read, loaded with psql; psql's status.
    int load(const std::string &arguments, const std::string &script, std::string &psqlOutput) {
        const Outcome made = run(arguments + " -f sql -o " + quote(server->path(script)));
        EXPECT_EQ(made.exitCode, 0) << made.err;
        notes = made.err;
        return server->loadScript(server->path(script), psqlOutput);
    }
};

TEST_F(Postgres, KeywordsQuotesMemosDatesAndLogicalsLoadAsWritten) {
    keywordTable().writeFiles(path("order.dbf"));
    std::string psql;
    ASSERT_EQ(load("order.dbf --date-format dd.MM.yyyy --decimal-separator ,", "order.sql", psql),
              0)
        << psql;
    EXPECT_EQ(
        server->query(
            "SELECT column_name || ' ' || data_type || coalesce(' ' || numeric_precision || ','"
            " || numeric_scale, '') FROM information_schema.columns"
            " WHERE table_name = 'order' ORDER BY ordinal_position;"),
        "id integer 32,0\nselect text\nuser text\namount numeric 10,2\nwhole integer 32,0\nborn "
        "date\n"
        "ok boolean\nnote text\n");
    EXPECT_EQ(
        server->query(
            "SELECT id, coalesce(\"select\", 'null'), coalesce(\"user\", 'null'),"
            " coalesce(amount::text, 'null'), coalesce(whole::text, 'null'),"
            " coalesce(born::text, 'null'), coalesce(ok::text, 'null'), coalesce(note, 'null')"
            " FROM \"order\" ORDER BY id;"),
        std::string(kKeywordRows));
    EXPECT_EQ(notes,
              "zevimport: order.dbf: 3 values of BORN are not dates and were written as null\n");

    // A second load meets the table: psql stops and nothing changes; --drop replaces it.
    ASSERT_NE(load("order.dbf", "again.sql", psql), 0);
    EXPECT_EQ(server->query("SELECT count(*) FROM \"order\";"), "9\n");
    ASSERT_EQ(load("order.dbf --drop --table user", "drop.sql", psql), 0) << psql;
    ASSERT_EQ(load("order.dbf --drop --table user", "drop.sql", psql), 0) << psql;
    EXPECT_EQ(server->query("SELECT count(*) FROM \"user\";"), "9\n");
    ASSERT_EQ(load("order.dbf --no-create --table user", "rows.sql", psql), 0) << psql;
    EXPECT_EQ(server->query("SELECT count(*) FROM \"user\";"), "18\n");
    ASSERT_EQ(load("order.dbf --schema-only --table select", "schema.sql", psql), 0) << psql;
    EXPECT_EQ(server->query("SELECT count(*) FROM \"select\";"), "0\n");
}

// A tab inside a value arrives as a field break: the record has one value more than fields, the
// surplus is left out and said on stderr, and the script still loads.
TEST_F(Postgres, TabInsideAValueLoadsWithTheSurplusLeftOut) {
    DbfBuilder table(zevgen::dbase3Memo);
    table.field("NAME", 'C', 10).field("NOTE", 'M', 10);
    table.record({"plain", "before\tafter"});
    table.record({"next", "memo"});
    table.writeFiles(path("tabs.dbf"));
    const Outcome made = run("tabs.dbf -f sql -o " + quote(server->path("tabs.sql")));
    ASSERT_EQ(made.exitCode, 0) << made.err;
    EXPECT_NE(made.err.find("1 record has more values than fields"), std::string::npos) << made.err;
    std::string psql;
    ASSERT_EQ(server->loadScript(server->path("tabs.sql"), psql), 0) << psql;
    EXPECT_EQ(server->query("SELECT name, note FROM tabs ORDER BY name;"),
              "next|memo\nplain|before\n");
}

TEST_F(Postgres, InterruptedScriptRollsBack) {
    writeBigTable("big.dbf");
    // Through a pipe that is not read until the signal is sent, so that it comes mid-way.
    const std::string fifo = path("big.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t child = start({path("big.dbf"), "-f", "sql", "-o", fifo});
    std::ifstream in(fifo, std::ios::binary);
    std::string text(1 << 16, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // blocked on the full pipe
    kill(child, SIGINT);
    std::ostringstream rest;
    rest << in.rdbuf();
    text += rest.str();
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 128 + SIGINT);
    const std::string script = server->path("big.sql");
    std::ofstream(script, std::ios::binary) << text;
    ASSERT_GE(text.size(), 14u);
    EXPECT_EQ(text.substr(text.size() - 14), "\n\\.\nROLLBACK;\n");
    std::string psql;
    server->loadScript(script, psql);
    EXPECT_EQ(
        server->query("SELECT count(*) FROM information_schema.tables WHERE table_name = 'big';"),
        "0\n");
}

// The script's columns are the other formats' columns too, and -o FILE is put in place only
// when the import is whole: an interrupted one leaves the file as it was.
TEST_F(Database, SqlScriptColumnsAndItsFileOnlyWhenWhole) {
    DbfBuilder table(zevgen::dbase3Memo);
    table.field("ID", 'N', 3).field("A", 'C', 5).field("A", 'C', 5).field("NOTE", 'M', 10);
    table.record({"1", "first", "twin", "memo one"});
    table.writeFiles(path("twins.dbf"));
    const Outcome chosen = run("twins.dbf -f sql --fields note,Id,a_2");
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_NE(chosen.out.find("COPY twins (note, id, a_2) FROM stdin;\nmemo one\t1\ttwin\n\\.\n"),
              std::string::npos)
        << chosen.out;
    fs::remove(path("twins.dbt"));
    EXPECT_EQ(run("twins.dbf -f sql").exitCode, 75);

    writeBigTable("big.dbf");
    const std::string script = path("big.sql");
    std::ofstream(script) << "old\n";
    const pid_t child = start({path("big.dbf"), "-f", "sql", "-o", script});
    // Under way once its temporary file beside big.sql has grown.
    const auto temporary = [this] {
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().find(".zevimport-") != std::string::npos) {
                return entry.path();
            }
        }
        return fs::path();
    };
    for (int i = 0; i < 1000; ++i) {
        std::error_code ignored;
        const fs::path now = temporary();
        if (!now.empty() && fs::file_size(now, ignored) > (1u << 20)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(stop(child, SIGINT), 128 + SIGINT);
    EXPECT_EQ(slurp(script), "old\n");
    EXPECT_TRUE(temporary().empty());
}

// --- SQLite ------------------------------------------------------------------------------------

#if ZEV_HAVE_SQLITE

// Every row of a statement, columns split by '|', NULL as "null".
std::string sqliteRows(const std::string &database, const std::string &sql) {
    sqlite3 *db = nullptr;
    std::string rows;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return "cannot open " + database;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        rows = std::string("error: ") + sqlite3_errmsg(db);
    }
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char *text = sqlite3_column_text(statement, i);
            rows += (i > 0 ? "|" : "") +
                    (text == nullptr ? std::string("null") : reinterpret_cast<const char *>(text));
        }
        rows += "\n";
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

TEST_F(Database, SqliteHoldsTypedValues) {
    keywordTable().writeFiles(path("order.dbf"));
    const Outcome made = run("order.dbf -f sqlite -o out.db --date-format dd.MM.yyyy");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string db = path("out.db");
    EXPECT_EQ(sqliteRows(db, "SELECT name || ' ' || type FROM pragma_table_info('order');"),
              "id INTEGER\nselect TEXT\nuser TEXT\namount REAL\nwhole INTEGER\nborn TEXT\nok "
              "INTEGER\nnote TEXT\n");
    EXPECT_EQ(
        sqliteRows(db, "SELECT typeof(id), typeof(amount), typeof(whole), typeof(born), typeof(ok)"
                       " FROM \"order\" WHERE id IN (1, 2) ORDER BY id;"),
        "integer|real|integer|text|integer\ninteger|null|null|null|null\n");
    // The PostgreSQL rows, with SQLite's forms of numbers and logicals.
    std::string expected = kKeywordRows;
    for (const auto &[from, to] :
         std::vector<std::pair<std::string, std::string>>{{"|12.50|", "|12.5|"},
                                                          {"|-0.50|", "|-0.5|"},
                                                          {"|0.00|", "|0.0|"},
                                                          {"|true|", "|1|"},
                                                          {"|false|", "|0|"}}) {
        for (std::size_t at = expected.find(from); at != std::string::npos;
             at = expected.find(from, at)) {
            expected.replace(at, from.size(), to);
        }
    }
    EXPECT_EQ(sqliteRows(db, "SELECT * FROM \"order\" ORDER BY id;"), expected);
}

TEST_F(Database, SqliteKeepsOtherTablesAndRefusesAnExistingOneWithoutDrop) {
    keywordTable().writeFiles(path("order.dbf"));
    ASSERT_EQ(run("order.dbf -f sqlite -o out.db --table kept").exitCode, 0);
    ASSERT_EQ(run("order.dbf -f sqlite -o out.db").exitCode, 0);
    const Outcome again = run("order.dbf -f sqlite -o out.db");
    EXPECT_EQ(again.exitCode, 73);
    EXPECT_NE(again.err.find("already exists"), std::string::npos) << again.err;
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT count(*) FROM \"order\";"), "9\n");
    ASSERT_EQ(run("order.dbf -f sqlite -o out.db --drop").exitCode, 0);
    ASSERT_EQ(run("order.dbf -f sqlite -o out.db --no-create").exitCode, 0);
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT count(*) FROM \"order\";"), "18\n");
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT name FROM sqlite_master ORDER BY name;"),
              "kept\norder\n");
    // The table is refused before a row is read: a failing open leaves no new file behind.
    EXPECT_EQ(run("order.dbf -f sqlite -o new.db --no-create").exitCode, 73);
    EXPECT_FALSE(fs::exists(path("new.db")));
}

TEST_F(Database, InterruptedSqliteImportLeavesNoTable) {
    writeBigTable("big.dbf");
    keywordTable().writeFiles(path("order.dbf"));
    ASSERT_EQ(run("order.dbf -f sqlite -o out.db --table kept").exitCode, 0);
    for (const int signal : {SIGINT, SIGTERM}) {
        EXPECT_EQ(interruptedSqlite(path("out.db"), signal), 128 + signal);
        EXPECT_EQ(sqliteRows(path("out.db"), "SELECT name FROM sqlite_master;"), "kept\n");
    }
    EXPECT_EQ(interruptedSqlite(path("fresh.db"), SIGINT), 128 + SIGINT);
    EXPECT_FALSE(fs::exists(path("fresh.db")));
}

// The columns are the other formats' columns: a --fields choice in any letter case and its own
// order, repeated names made distinct, a wide table whose names do not fit the stream's list.
TEST_F(Database, SqliteTakesTheColumnsOfTheOtherFormats) {
    DbfBuilder table(zevgen::dbase3Memo);
    table.field("ID", 'N', 3).field("A", 'C', 5).field("A", 'C', 5).field("NOTE", 'M', 10);
    table.record({"1", "first", "twin", "memo one"});
    table.record({"2", "", "x", ""});
    table.writeFiles(path("twins.dbf"));
    ASSERT_EQ(run("twins.dbf -f sqlite -o out.db").exitCode, 0);
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT name FROM pragma_table_info('twins');"),
              "id\na\na_2\nnote\n");
    const Outcome chosen = run("twins.dbf -f sqlite -o out.db --table chosen --fields note,Id,a_2");
    ASSERT_EQ(chosen.exitCode, 0) << chosen.err;
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT * FROM chosen ORDER BY id;"),
              "memo one|1|twin\nnull|2|x\n");
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT name FROM pragma_table_info('chosen');"),
              "note\nid\na_2\n");

    std::vector<zevgen::FieldLayout> fields;
    std::vector<std::string> values;
    for (int i = 0; i < 255; ++i) {
        fields.push_back({"WIDE_" + std::to_string(1000 + i), 'C', 4, 0});
        values.push_back(std::to_string(i));
    }
    {
        zevgen::DbfFileWriter writer(path("wide.dbf"), zevgen::TableOptions{}, fields);
        writer.record(values);
        writer.finish();
    }
    ASSERT_EQ(run("wide.dbf -f sqlite -o out.db").exitCode, 0);
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT count(*) FROM pragma_table_info('wide');"),
              "255\n");
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT wide_1000, wide_1254 FROM wide;"), "0|254\n");
}

// A memo file that cannot be read: 75 and nothing written, or with --ignore-missing-memo the
// memo column null.
TEST_F(Database, SqliteWithoutTheMemoFile) {
    keywordTable().writeFiles(path("order.dbf"));
    fs::remove(path("order.dbt"));
    const Outcome refused = run("order.dbf -f sqlite -o out.db");
    EXPECT_EQ(refused.exitCode, 75) << refused.err;
    EXPECT_FALSE(fs::exists(path("out.db")));
    ASSERT_EQ(run("order.dbf -f sqlite -o out.db --ignore-missing-memo").exitCode, 0);
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT count(*), count(note) FROM \"order\";"), "9|0\n");
}

// A memo file cut inside a memo: the import is whole all the same (exit 76, what the file holds
// of the memo written), so the rows are committed, as the other formats keep their output.
TEST_F(Database, DamagedMemosAreCommitted) {
    keywordTable().writeFiles(path("order.dbf"));
    const std::string memo = slurp(dir / "order.dbt");
    fs::resize_file(dir / "order.dbt", memo.find("line one") + 8);
    const Outcome script = run("order.dbf -f sql");
    EXPECT_EQ(script.exitCode, 76) << script.err;
    EXPECT_EQ(script.out.substr(script.out.size() - 12), "\n\\.\nCOMMIT;\n");
    EXPECT_EQ(run("order.dbf -f sqlite -o out.db").exitCode, 76);
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT count(*) FROM \"order\";"), "9\n");
    EXPECT_EQ(sqliteRows(path("out.db"), "SELECT note FROM \"order\" WHERE id = 1;"), "line one\n");
}

#endif

// --- The command line ---------------------------------------------------------------------------

TEST_F(Database, OptionsThatDoNotGoTogetherAreRefused) {
    keywordTable().writeFiles(path("order.dbf"));
    for (const char *arguments :
         {"order.dbf --drop", "order.dbf --table t", "order.dbf -f sqlite",
          "order.dbf -f sqlite -o -", "order.dbf -f sql --no-create --drop",
          "order.dbf -f sql --no-create --schema-only", "order.dbf --json"}) {
        const Outcome outcome = run(arguments);
        EXPECT_EQ(outcome.exitCode, 64) << arguments;
        EXPECT_EQ(outcome.out, "") << arguments;
    }
}

TEST_F(Database, InfoAsJson) {
    keywordTable().writeFiles(path("order.dbf"));
    const Outcome info = run("order.dbf --info --json");
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_EQ(info.out.substr(0, 84), "{\"path\":\"order.dbf\",\"version\":{\"byte\":131,\"hex\":"
                                      "\"0x83\",\"name\":\"dBase III with memo\",");
    EXPECT_NE(info.out.find("\"records\":10,"), std::string::npos) << info.out;
    EXPECT_NE(
        info.out.find("\"code_page\":{\"name\":\"cp1252\",\"source\":\"language driver 0x03\"}"),
        std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("\"memo_file\":{\"path\":\"order.dbt\",\"found\":true}"),
              std::string::npos)
        << info.out;
    EXPECT_NE(info.out.find("{\"name\":\"AMOUNT\",\"type\":\"N\",\"length\":8,\"decimals\":2}"),
              std::string::npos)
        << info.out;
    EXPECT_EQ(info.out.back(), '\n');
}

} // namespace
