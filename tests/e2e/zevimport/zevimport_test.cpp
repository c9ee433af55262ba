// zevimport as a user runs it: installed with cmake --install into a temporary prefix, run on
// tables made here, its output, messages and exit codes read back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <iconv.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "dbf_builder.h"
#include "dialect_encoding.h"
#include "filter_api.h"
#include "program_run.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;
using zevgen::DbfBuilder;

using zevtest::Outcome;
using zevtest::quote;
using zevtest::slurp;

void writeBytes(const fs::path &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

class Installed : public zevtest::TempFolder {
protected:
    static inline fs::path prefix;
    static inline fs::path program;

    static void SetUpTestSuite() {
        char name[] = "/tmp/zevimport-prefix-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        prefix = name;
        const std::string command = "cmake --install " + quote(zevtest::binaryDir()) +
                                    " --prefix " + quote(prefix.string()) + " > " +
                                    quote((prefix / "install.log").string()) + " 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << slurp(prefix / "install.log");
        program = prefix / "bin" / "zevimport";
        ASSERT_TRUE(fs::exists(program));
    }
    static void TearDownTestSuite() { fs::remove_all(prefix); }

    // Runs the installed program in `dir` with stdin from /dev/null (or `input`), under the C
    // locale unless `environment` says otherwise.
    Outcome run(const std::string &arguments, const std::string &environment = "",
                const std::string &input = "") {
        const fs::path out = dir / "stdout", err = dir / "stderr", in = dir / "stdin";
        std::ofstream(in, std::ios::binary) << input;
        const std::string command =
            "cd " + quote(dir.string()) + " && env -u ZEV_FILTER -u ZEV_CST_DIR " +
            "LC_ALL=C.UTF-8 " + environment + " " + quote(program.string()) + " " + arguments +
            " < " + quote(in.string()) + " > " + quote(out.string()) + " 2> " + quote(err.string());
        return outcomeOf(command);
    }

    std::string path(const std::string &name) const { return (dir / name).string(); }

    // Runs a shell command that writes into dir's stdout and stderr files, and reads them back.
    Outcome outcomeOf(const std::string &command) const {
        const int status = std::system(command.c_str());
        Outcome result;
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = slurp(dir / "stdout");
        result.err = slurp(dir / "stderr");
        return result;
    }

    // Starts the installed program in `dir` with these arguments, standard input from `input`
    // (a descriptor), output and errors into files; for runs that must be watched or stopped.
    pid_t start(const std::vector<std::string> &arguments, int input) const {
        const std::string out = path("stdout"), err = path("stderr");
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            dup2(input, STDIN_FILENO);
            const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(outFd, STDOUT_FILENO);
            dup2(errFd, STDERR_FILENO);
            unsetenv("ZEV_FILTER");
            unsetenv("ZEV_CST_DIR");
            setenv("LC_ALL", "C.UTF-8", 1);
            std::vector<char *> argv{const_cast<char *>(program.c_str())};
            for (const std::string &argument : arguments)
                argv.push_back(const_cast<char *>(argument.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        return pid;
    }

    // Runs a bash script in `dir`, with the installed program as $ZEVIMPORT.
    Outcome shell(const std::string &script) {
        const fs::path out = dir / "stdout", err = dir / "stderr";
        const std::string command =
            "cd " + quote(dir.string()) + " && env -u ZEV_FILTER -u ZEV_CST_DIR " +
            "LC_ALL=C.UTF-8 ZEVIMPORT=" + quote(program.string()) + " bash -c " + quote(script) +
            " > " + quote(out.string()) + " 2> " + quote(err.string());
        return outcomeOf(command);
    }

    // The files zevimport writes beside an output before it is whole.
    std::vector<std::string> temporaryFiles() const {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().filename().string().find(".zevimport-") != std::string::npos) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }

    // A table large enough to be read in many pieces: ID and a number in every record.
    DbfBuilder bigTable(int records) const {
        DbfBuilder table(zevgen::dbase3);
        table.field("ID", 'C', 10).field("N", 'N', 9);
        for (int r = 0; r < records; ++r)
            table.record({"r" + std::to_string(r), std::to_string(r)});
        return table;
    }

    // A table of the usual field types, with a memo, in code page 1252.
    DbfBuilder customers() const {
        DbfBuilder table(zevgen::dbase3Memo);
        table.languageDriver(0x03)
            .field("NAME", 'C', 20)
            .field("BORN", 'D', 8)
            .field("BALANCE", 'N', 10, 2)
            .field("ACTIVE", 'L', 1)
            .field("NOTES", 'M', 10);
        table.record({"M\xFCller, Hans", "19580312", "1250.50", "T", "line one\r\nsay \"hi\""});
        table.deletedRecord({"Gone", "20000101", "1", "F", ""});
        table.record({"Weiss", "19800229", "-3.5", "F", ""});
        return table;
    }
};

TEST_F(Installed, EveryFormat) {
    customers().writeFiles(path("customers.dbf"));
    const Outcome csv = run("customers.dbf --date-format iso");
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out, "NAME,BORN,BALANCE,ACTIVE,NOTES\n"
                       "\"M\xC3\xBCller, Hans\",1958-03-12,1250.50,T,\"line one\nsay \"\"hi\"\"\"\n"
                       "Weiss,1980-02-29,-3.5,F,\n");
    EXPECT_EQ(csv.err, "");

    const Outcome tsv = run("customers.dbf -f tsv --no-header --date-format iso");
    ASSERT_EQ(tsv.exitCode, 0) << tsv.err;
    EXPECT_EQ(tsv.out, "M\xC3\xBCller, Hans\t1958-03-12\t1250.50\tT\tline one\\nsay \"hi\"\n"
                       "Weiss\t1980-02-29\t-3.5\tF\t\n");

    const Outcome jsonl = run("customers.dbf -f jsonl --date-format iso -o out.jsonl");
    ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err;
    EXPECT_EQ(jsonl.out, "");
    EXPECT_EQ(slurp(dir / "out.jsonl"),
              "{\"NAME\":\"M\xC3\xBCller, Hans\",\"BORN\":\"1958-03-12\",\"BALANCE\":1250.50,"
              "\"ACTIVE\":true,\"NOTES\":\"line one\\nsay \\\"hi\\\"\"}\n"
              "{\"NAME\":\"Weiss\",\"BORN\":\"1980-02-29\",\"BALANCE\":-3.5,\"ACTIVE\":false,"
              "\"NOTES\":null}\n");

    const Outcome tokens = run("customers.dbf -f tokens --date-format iso");
    ASSERT_EQ(tokens.exitCode, 0) << tokens.err;
    EXPECT_EQ(tokens.out.rfind("⟨NAMES 31⟩NAME⟨NE⟩BORN⟨NE⟩", 0), 0u) << tokens.out;
    EXPECT_NE(tokens.out.find("line one⟨LB⟩say \"hi\"⟨RB⟩\nWeiss⟨FB⟩1980-02-29"), std::string::npos)
        << tokens.out;
    EXPECT_NE(tokens.out.find("⟨END⟩"), std::string::npos);
}

// The threads change nothing but the time: one thread (no worker, no writer threads, no read
// ahead: the chunks read where the filter leaves them and written straight into the output
// buffer) and every other plan (jobs that refer to the worker's batches) give the same bytes in
// every format, for a table and memo file large enough for many jobs of the writer pool, many
// batches held and many windows read ahead.
TEST_F(Installed, EveryThreadCountGivesTheSameBytes) {
    DbfBuilder table(zevgen::dbase3Memo);
    table.languageDriver(0x03)
        .field("NAME", 'C', 40)
        .field("AMOUNT", 'N', 12, 2)
        .field("NOTES", 'M', 10);
    for (int i = 0; i < 30000; ++i) {
        const std::string n = std::to_string(i);
        std::string memo = i % 7 == 0 ? "" : "memo " + n + ", \"quoted\"\r\n";
        while (memo.size() < static_cast<std::size_t>(i % 900)) memo += "text\tof " + n + " \xE9 ";
        table.record({"name " + n + (i % 5 == 0 ? ", with a comma" : ""), n + ".25", memo});
    }
    table.writeFiles(path("big.dbf"));
    for (const char *format : {"csv", "tsv", "jsonl", "sql", "tokens"}) {
        SCOPED_TRACE(format);
        const Outcome one = run(std::string("big.dbf -q --threads 1 -f ") + format);
        ASSERT_EQ(one.exitCode, 0) << one.err;
        // -f sql keeps no values behind the last column: each memo ends at its first tab (the
        // stream's field break); the stream behind the rows still carries it whole.
        ASSERT_GT(one.out.size(),
                  std::string(format) == "sql" ? std::size_t{1} << 20 : std::size_t{10} << 20);
        for (const char *threads : {"2", "4", "6", "16"}) {
            const Outcome many =
                run(std::string("big.dbf -q --threads ") + threads + " -f " + format);
            ASSERT_EQ(many.exitCode, 0) << many.err;
            EXPECT_TRUE(many.out == one.out)
                << "--threads " << threads << " differs from --threads 1";
        }
        EXPECT_TRUE(run(std::string("big.dbf -q -f ") + format).out == one.out)
            << "default threads";
    }
    EXPECT_EQ(run("big.dbf --threads 0").exitCode, 64);
}

// With threads, a table in a regular file is imported as slices of its records, each by an import
// of its own; what ends or damages the table ends and damages it where it does in one import over
// it: output, messages and exit code are those of --threads 1. The tables are long enough for
// many slices (of 64 records, the fewest a slice has), with deleted records around their edges.
TEST_F(Installed, SlicesEndWhereTheWholeTableEnds) {
    const auto rows = [](DbfBuilder &table, int from, int to, bool memo = false) {
        for (int i = from; i < to; ++i) {
            const std::string n = std::to_string(i);
            const std::string date =
                i % 97 == 0 ? "19991332" : "2001" + std::string(i % 9 == 0 ? "0229" : "0101");
            std::vector<std::string> values{"name " + n + (i % 5 == 0 ? ", \"q\"" : ""), date,
                                            n + ".5"};
            if (memo) values.push_back(i % 3 == 0 ? "" : "memo " + n);
            // A run of deleted records fills whole slices; others stand at their edges.
            if ((i >= 300 && i < 500) || i % 64 == 63 || i % 64 == 0) {
                table.deletedRecord(values);
            } else {
                table.record(values);
            }
        }
    };
    const auto plain = [&rows](int records) {
        DbfBuilder table(zevgen::dbase3);
        table.languageDriver(0x03)
            .field("NAME", 'C', 20)
            .field("BORN", 'D', 8)
            .field("N", 'N', 8, 1);
        rows(table, 0, records);
        return table;
    };
    const auto withMemos = [](uint8_t version) {
        DbfBuilder table(version);
        table.languageDriver(0x03)
            .field("NAME", 'C', 20)
            .field("BORN", 'D', 8)
            .field("N", 'N', 8, 1)
            .field("NOTES", 'M', 10);
        return table;
    };
    struct Case {
        const char *name;
        std::function<void(const std::string &)> make;
    };
    const std::vector<Case> cases{
        {"deleted records and invalid dates",
         [&](const std::string &at) { plain(2000).writeFiles(at); }},
        {"the end mark inside the table",
         [&](const std::string &at) {
             DbfBuilder table = plain(0);
             rows(table, 0, 700);
             std::vector<uint8_t> mark(1 + 20 + 8 + 8, ' ');
             mark[0] = 0x1A;
             table.rawRecord(mark);
             rows(table, 701, 1500);
             table.writeFiles(at);
         }},
        {"a header that counts more records than there are",
         [&](const std::string &at) {
             plain(1500).recordCount(2600).endMark(false).writeFiles(at);
             fs::resize_file(at, fs::file_size(at) - 11); // the last record cut short too
         }},
        {"a header that counts fewer",
         [&](const std::string &at) { plain(1500).recordCount(900).writeFiles(at); }},
        {"memos of megabytes, more than a slice's part holds",
         [&](const std::string &at) {
             DbfBuilder table = withMemos(zevgen::dbase3Memo);
             rows(table, 0, 700, true);
             for (int i = 0; i < 20; ++i) {
                 std::string memo;
                 while (memo.size() < (std::size_t{300} << 10))
                     memo += "line " + std::to_string(i) + " of a long memo, \"quoted\"\r\n";
                 table.record({"long " + std::to_string(i), "20010101", "1.5", memo});
             }
             rows(table, 720, 1500, true);
             table.writeFiles(at);
         }},
        {"damaged memos in several slices",
         [&](const std::string &at) {
             DbfBuilder table = withMemos(zevgen::dbase4Memo);
             rows(table, 0, 1500, true);
             for (const std::size_t memo : {std::size_t{100}, std::size_t{400}, std::size_t{900}})
                 table.memoLengthLie(memo, 0x7FFFFF);
             table.writeFiles(at);
         }},
    };
    for (const Case &table : cases) {
        SCOPED_TRACE(table.name);
        table.make(path("t.dbf"));
        for (const char *format : {"csv", "tsv", "jsonl", "sql"}) {
            SCOPED_TRACE(format);
            const Outcome one = run(std::string("t.dbf --threads 1 -f ") + format);
            ASSERT_GT(one.out.size(), std::size_t{1000}) << one.err;
            for (const char *threads : {"2", "4", "16"}) {
                const Outcome many =
                    run(std::string("t.dbf --threads ") + threads + " -f " + format);
                EXPECT_EQ(many.exitCode, one.exitCode) << "--threads " << threads;
                EXPECT_EQ(many.err, one.err) << "--threads " << threads;
                EXPECT_TRUE(many.out == one.out)
                    << "--threads " << threads << " differs from --threads 1";
            }
        }
    }
}

// The filter's field-name list stops at the token buffer's end; the columns come from the
// header, so that every one of 255 fields with 10-letter names is named, in every format, and
// --fields reaches the last of them.
TEST_F(Installed, WideTableNamesEveryColumn) {
    DbfBuilder table(zevgen::dbase3);
    std::vector<std::string> values;
    std::string header, row, json;
    for (int i = 0; i < 255; ++i) {
        const std::string name = "FIELD_" + std::to_string(1000 + i);
        table.field(name, 'C', 3);
        values.push_back(std::to_string(i));
        header += (i > 0 ? "," : "") + name;
        row += (i > 0 ? "," : "") + std::to_string(i);
        json += std::string(i > 0 ? "," : "{") + "\"" + name + "\":\"" + std::to_string(i) + "\"";
    }
    table.record(zevgen::ValueList(values.begin(), values.end()));
    table.writeFiles(path("wide.dbf"));
    const Outcome csv = run("wide.dbf -q");
    ASSERT_EQ(csv.exitCode, 0) << csv.err;
    EXPECT_EQ(csv.out, header + "\n" + row + "\n");
    const Outcome jsonl = run("wide.dbf -q -f jsonl");
    EXPECT_EQ(jsonl.out, json + "}\n");
    EXPECT_EQ(run("wide.dbf -q --fields field_1254,FIELD_1000").out,
              "FIELD_1254,FIELD_1000\n254,0\n");
}

// --fields in any letter case, in the asked order, also for names stored in lower case (which
// the filter's own list cannot select), in every format.
TEST_F(Installed, SelectionInTheAskedOrderAndAnyCase) {
    customers().writeFiles(path("customers.dbf"));
    const Outcome selected = run("customers.dbf --fields active,name");
    ASSERT_EQ(selected.exitCode, 0) << selected.err;
    EXPECT_EQ(selected.out, "ACTIVE,NAME\nT,\"M\xC3\xBCller, Hans\"\nF,Weiss\n");
    DbfBuilder lower(zevgen::dbase3);
    lower.field("name", 'C', 10)
        .field("city", 'C', 10)
        .field("n", 'N', 3)
        .record({"Ann", "Rome", "7"});
    lower.writeFiles(path("lower.dbf"));
    EXPECT_EQ(run("lower.dbf --fields CITY,Name -f tsv").out, "city\tname\nRome\tAnn\n");
    EXPECT_EQ(run("lower.dbf --fields n,city -f jsonl").out, "{\"n\":7,\"city\":\"Rome\"}\n");
    const Outcome unknown = run("lower.dbf --fields city,nope");
    EXPECT_EQ(unknown.exitCode, 69);
    EXPECT_EQ(unknown.err, "zevimport: lower.dbf: the field list was not accepted: nope is not a "
                           "field of the table\n");
}

TEST_F(Installed, MemoFileNamedInCapitals) {
    const DbfBuilder table = customers();
    std::ofstream(path("shop.dbf"), std::ios::binary)
        .write(reinterpret_cast<const char *>(table.table().data()),
               static_cast<std::streamsize>(table.table().size()));
    std::ofstream(path("SHOP.DBT"), std::ios::binary)
        .write(reinterpret_cast<const char *>(table.memo().data()),
               static_cast<std::streamsize>(table.memo().size()));
    const Outcome result = run("shop.dbf --fields NAME,NOTES -f tsv --no-header");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "M\xC3\xBCller, Hans\tline one\\nsay \"hi\"\nWeiss\t\n");
    EXPECT_EQ(result.err, "");
}

// A memo file that is missing or cannot be read fails the import, naming the file looked for
// (also with -q); --ignore-missing-memo imports the table with the memo columns kept, empty.
TEST_F(Installed, MissingMemoFileFailsUnlessIgnored) {
    const DbfBuilder table = customers();
    fs::create_directory(dir / "data");
    std::ofstream(path("data/shop.dbf"), std::ios::binary)
        .write(reinterpret_cast<const char *>(table.table().data()),
               static_cast<std::streamsize>(table.table().size()));
    const Outcome failed = run("data/shop.dbf -q -f tsv");
    EXPECT_EQ(failed.exitCode, 75);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err,
              "zevimport: data/shop.dbf: cannot open the memo file data/shop.dbt: No such file or "
              "directory (the memo fields NOTES; --ignore-missing-memo imports the table with them "
              "empty)\n");
    fs::create_directory(dir / "folder.dbt");
    // A --memo that is no file is a mistake in the command.
    EXPECT_EQ(run("data/shop.dbf --memo folder.dbt").exitCode, 64);
    const Outcome ignored = run("data/shop.dbf --ignore-missing-memo -f tsv --date-format iso");
    ASSERT_EQ(ignored.exitCode, 0) << ignored.err;
    EXPECT_EQ(ignored.out,
              "NAME\tBORN\tBALANCE\tACTIVE\tNOTES\nM\xC3\xBCller, Hans\t1958-03-12\t1250.50\tT\t\n"
              "Weiss\t1980-02-29\t-3.5\tF\t\n");
    EXPECT_EQ(ignored.err,
              "zevimport: data/shop.dbf: cannot open the memo file data/shop.dbt: No such file or "
              "directory; the memo fields (NOTES) are left empty\n");
    EXPECT_NE(run("data/shop.dbf --ignore-missing-memo -f jsonl")
                  .out.find("\"ACTIVE\":true,\"NOTES\":null}"),
              std::string::npos);
    // A selection without the memo field needs no memo file and hears nothing of it.
    const Outcome names = run("data/shop.dbf --fields NAME");
    EXPECT_EQ(names.exitCode, 0);
    EXPECT_EQ(names.err, "");
}

// A record whose only value is empty keeps its row in every format, the first one included
// (the stream cannot tell it from no record: the host reads the table).
TEST_F(Installed, OneFieldTablesKeepEveryRow) {
    const auto write = [&](const std::string &name, const std::vector<std::string> &values,
                           bool deleted = false) {
        DbfBuilder table(zevgen::dbase3);
        table.field("N", 'N', 5);
        for (const std::string &value : values) {
            if (deleted) table.deletedRecord({value});
            else table.record({value});
        }
        table.writeFiles(path(name));
    };
    write("one.dbf", {""});
    write("three.dbf", {"", "4", ""});
    write("none.dbf", {});
    write("gone.dbf", {""}, true);
    struct Case {
        std::string arguments;
        std::string out;
    };
    const Case cases[] = {
        {"one.dbf", "N\n\"\"\n"},
        {"one.dbf -f tsv", "N\n\n"},
        {"one.dbf -f jsonl", "{\"N\":null}\n"},
        {"one.dbf --threads 1", "N\n\"\"\n"},
        {"three.dbf", "N\n\"\"\n4\n\"\"\n"},
        {"three.dbf -f jsonl", "{\"N\":null}\n{\"N\":4}\n{\"N\":null}\n"},
        {"none.dbf", "N\n"},
        {"none.dbf -f jsonl", ""},
        {"gone.dbf", "N\n"},
    };
    for (const Case &c : cases) {
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, 0) << c.arguments << "\n" << result.err;
        EXPECT_EQ(result.out, c.out) << c.arguments;
    }
}

// Repeated names become distinct (letter case not counting) in every format's header.
TEST_F(Installed, DuplicateNamesMadeDistinct) {
    DbfBuilder table(zevgen::dbase3);
    table.field("A", 'C', 2)
        .field("a", 'C', 2)
        .field("A_2", 'C', 2)
        .field("A", 'C', 2)
        .record({"1", "2", "3", "4"});
    table.writeFiles(path("twice.dbf"));
    EXPECT_EQ(run("twice.dbf").out, "A,a_3,A_2,A_4\n1,2,3,4\n");
    EXPECT_EQ(run("twice.dbf -f tsv").out, "A\ta_3\tA_2\tA_4\n1\t2\t3\t4\n");
    EXPECT_EQ(run("twice.dbf -f jsonl").out,
              "{\"A\":\"1\",\"a_3\":\"2\",\"A_2\":\"3\",\"A_4\":\"4\"}\n");
    EXPECT_EQ(run("twice.dbf --fields a_4,A").out, "A_4,A\n4,1\n");
}

// The types of JSON Lines, and the values that are none: blank dates and dates that are no
// dates, overflowed numbers, '?' logicals; empty in CSV, null in JSON, the invalid dates said
// once with their count.
TEST_F(Installed, TypedValuesAndValuesThatAreNone) {
    DbfBuilder table(zevgen::dbase3);
    table.field("NAME", 'C', 6)
        .field("QTY", 'N', 4)
        .field("PRICE", 'N', 6, 2)
        .field("OK", 'L', 1)
        .field("DAY", 'D', 8);
    table.record({"a", "12", "1.50", "T", "20240131"});
    table.record({"", "", "", "", ""});
    table.record({"b", "****", "***.**", "?", "00000000"});
    table.record({"c", "-7", "-0.50", "n", "20240231"});
    table.record({"d", "+3", ".5", "y", "abcdefgh"});
    table.writeFiles(path("typed.dbf"));
    const Outcome json = run("typed.dbf -f jsonl");
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(json.out,
              "{\"NAME\":\"a\",\"QTY\":12,\"PRICE\":1.50,\"OK\":true,\"DAY\":\"2024-01-31\"}\n"
              "{\"NAME\":null,\"QTY\":null,\"PRICE\":null,\"OK\":null,\"DAY\":null}\n"
              "{\"NAME\":\"b\",\"QTY\":null,\"PRICE\":null,\"OK\":null,\"DAY\":null}\n"
              "{\"NAME\":\"c\",\"QTY\":-7,\"PRICE\":-0.50,\"OK\":false,\"DAY\":null}\n"
              "{\"NAME\":\"d\",\"QTY\":3,\"PRICE\":0.5,\"OK\":true,\"DAY\":null}\n");
    EXPECT_EQ(json.err,
              "zevimport: typed.dbf: 3 values of DAY are not dates and were written as null\n");
    for (const char *threads : {"1", "16"}) {
        const Outcome csv = run(std::string("typed.dbf --threads ") + threads);
        EXPECT_EQ(csv.out, "NAME,QTY,PRICE,OK,DAY\n"
                           "a,12,1.50,T,2024-01-31\n"
                           ",,,,\n"
                           "b,,,,\n"
                           "c,-7,-0.50,n,\n"
                           "d,+3,.5,y,\n");
        EXPECT_EQ(csv.err,
                  "zevimport: typed.dbf: 3 values of DAY are not dates and were left empty\n");
    }
    EXPECT_EQ(run("typed.dbf -q").err, "");
    // Under another date pattern a date's text is kept; the blank one is still empty.
    const Outcome german = run("typed.dbf --fields day --date-format dd.MM.yyyy --no-header");
    EXPECT_EQ(german.out, "31.01.2024\n\"\"\n00.00.0000\n31.02.2024\ngh.ef.abcd\n");
}

// A header whose numbers do not add up is read as the filter reads it, and said once.
TEST_F(Installed, HeaderThatDoesNotAddUpIsSaidOnce) {
    DbfBuilder table(zevgen::dbase3);
    table.field("NAME", 'C', 4).record({"ab"}).record({"cd"});
    const std::vector<uint8_t> bytes = table.table();
    std::vector<uint8_t> longer = bytes;
    longer[10] = 9; // the record length: 9 instead of 5
    std::ofstream(path("length.dbf"), std::ios::binary)
        .write(reinterpret_cast<const char *>(longer.data()),
               static_cast<std::streamsize>(longer.size()));
    const Outcome result = run("length.dbf");
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "NAME\nab\ncd\n");
    EXPECT_NE(result.err.find("record length"), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 2)
        << result.err; // and the file size
    std::vector<uint8_t> counted = bytes;
    counted[4] = 7; // seven records said, two there
    std::ofstream(path("count.dbf"), std::ios::binary)
        .write(reinterpret_cast<const char *>(counted.data()),
               static_cast<std::streamsize>(counted.size()));
    const Outcome short_ = run("count.dbf");
    EXPECT_EQ(short_.out, "NAME\nab\ncd\n");
    EXPECT_EQ(std::count(short_.err.begin(), short_.err.end(), '\n'), 1) << short_.err;
    EXPECT_EQ(run("count.dbf -q").err, "");
    // Descriptors ended by 0x0A, as some writers leave them, are read as any other table.
    DbfBuilder lineFeed(zevgen::dbase3);
    lineFeed.terminator(zevgen::Terminator::lineFeed).field("NAME", 'C', 4).record({"ab"});
    lineFeed.writeFiles(path("lf.dbf"));
    const Outcome lf = run("lf.dbf");
    EXPECT_EQ(lf.exitCode, 0) << lf.err;
    EXPECT_EQ(lf.out, "NAME\nab\n");
    EXPECT_EQ(lf.err, "");
}

TEST_F(Installed, CodePagesOfTheTable) {
    // "Müller Ærö" in each code page, and the language driver that names it.
    struct Case {
        int codePage;
        uint8_t driver;
        std::string name;
    };
    const Case cases[] = {{437, 0x01, "M\x81ller \x92r\x94"},
                          {850, 0x02, "M\x81ller \x92r\x94"},
                          {1252, 0x03, "M\xFCller \xC6r\xF6"}};
    for (const Case &c : cases) {
        DbfBuilder table(zevgen::dbase3);
        table.languageDriver(c.driver).field("NAME", 'C', 20).record({c.name});
        const std::string file = "cp" + std::to_string(c.codePage) + ".dbf";
        table.writeFiles(path(file));
        const Outcome automatic = run(file + " --no-header");
        EXPECT_EQ(automatic.exitCode, 0) << automatic.err;
        EXPECT_EQ(automatic.out, "M\xC3\xBCller \xC3\x86r\xC3\xB6\n") << c.codePage;
        // Without a language driver the option decides.
        DbfBuilder bare(zevgen::dbase3);
        bare.field("NAME", 'C', 20).record({c.name});
        bare.writeFiles(path("bare.dbf"));
        const Outcome given = run("bare.dbf --no-header -e cp" + std::to_string(c.codePage));
        EXPECT_EQ(given.out, "M\xC3\xBCller \xC3\x86r\xC3\xB6\n") << c.codePage;
    }
    // A .cpg file beside a table without a language driver.
    DbfBuilder bare(zevgen::dbase3);
    bare.field("NAME", 'C', 20).record({"M\x81ller"});
    bare.writeFiles(path("dos.dbf"));
    std::ofstream(path("dos.cpg")) << "850\n";
    EXPECT_EQ(run("dos.dbf --no-header").out, "M\xC3\xBCller\n");
    const Outcome list = run("--list-encodings");
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.out.find("850"), std::string::npos);
}

bool haveGermanLocale() {
    const auto present = [] {
        return std::system("locale -a 2>/dev/null | grep -qi '^de_DE.utf-\\?8$'") == 0;
    };
    if (present()) {
        return true;
    }
    std::system("localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1");
    return present();
}

TEST_F(Installed, GermanLocale) {
    if (!haveGermanLocale()) {
        GTEST_SKIP() << "the locale de_DE.UTF-8 is not installed and cannot be made";
    }
    customers().writeFiles(path("customers.dbf"));
    // Machine-readable by default, whatever the locale.
    const Outcome iso =
        run("customers.dbf --fields BORN,BALANCE --no-header", "LC_ALL=de_DE.UTF-8");
    EXPECT_EQ(iso.out, "1958-03-12,1250.50\n1980-02-29,-3.5\n");
    // The locale's forms when asked for.
    const Outcome result =
        run("customers.dbf --fields NAME,BORN,BALANCE -f tsv --no-header --date-format locale "
            "--decimal-separator locale",
            "LC_ALL=de_DE.UTF-8");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "M\xC3\xBCller, Hans\t12.03.1958\t1250,50\nWeiss\t29.02.1980\t-3,5\n");
    // JSON Lines has its types' forms only.
    EXPECT_NE(run("customers.dbf -f jsonl --date-format locale --decimal-separator ,",
                  "LC_ALL=de_DE.UTF-8")
                  .out.find("\"BORN\":\"1958-03-12\",\"BALANCE\":1250.50,"),
              std::string::npos);
}

// FoxPro, Visual FoxPro and dBase 7 tables: zevimport asks the filter for them, finds a .FPT in
// capitals, describes the headers in --info and says once that binary fields arrive empty.
TEST_F(Installed, LaterDialects) {
    DbfBuilder fox(zevgen::visualFoxPro);
    fox.backlink("sales.dbc")
        .field("ID", 'I', 4, 0, zevgen::fieldAutoIncrement)
        .field("PAID", 'Y', 8, 4, zevgen::fieldNullable)
        .field("AT", 'T', 8)
        .field("NOTES", 'M', 4)
        .field("PHOTO", 'G', 4);
    fox.record({"7", "12.5", "2024-02-29 23:59:59", "a memo", "GIF"})
        .record({"-1", zevgen::nullValue, "", "", ""});
    fox.writeFiles(path("SALES.DBF"));
    ASSERT_TRUE(fs::exists(path("SALES.FPT")));
    Outcome result = run("SALES.DBF -f tsv --date-format iso");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(
        result.out,
        "ID\tPAID\tAT\tNOTES\tPHOTO\n7\t12.5000\t2024-02-29 23:59:59\ta memo\t\n-1\t\t\t\t\n");
    EXPECT_EQ(
        result.err,
        "zevimport: SALES.DBF: the binary fields (PHOTO) carry no text; they are left empty\n");
    // Typed outputs write them as null, and say so.
    EXPECT_EQ(run("SALES.DBF -f jsonl").err,
              "zevimport: SALES.DBF: the binary fields (PHOTO) carry no text; they are written as "
              "null\n");
    // Not said when no binary field is chosen.
    EXPECT_EQ(run("SALES.DBF --fields ID -f tsv").err, "");

    const Outcome info = run("--info SALES.DBF");
    ASSERT_EQ(info.exitCode, 0) << info.err;
    for (const char *line :
         {"version byte:     0x30 (Visual FoxPro)\n", "database:         sales.dbc\n",
          "  ID          I   4  0  (autoincrement)\n", "  PAID        Y   8  4  (nullable)\n",
          "  PHOTO       G   4  0  (binary: arrives empty)\n",
          "  _NullFlags  0   1  0  (system field, not imported)\n"}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line << info.out;
    }
    EXPECT_NE(info.out.find("SALES.FPT (found)"), std::string::npos) << info.out;

    DbfBuilder dbase7(zevgen::dbase7Memo);
    dbase7.field("Quantity on hand", 'I', 4).field("Length CM", 'O', 8, 2).field("Note", 'M', 10);
    dbase7.record({"-5", "12.5", "memo of dBase 7"});
    dbase7.writeFiles(path("stock.dbf"));
    result = run("stock.dbf -f csv");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "Quantity on hand,Length CM,Note\n-5,12.50,memo of dBase 7\n");
    const Outcome info7 = run("--info stock.dbf");
    EXPECT_NE(
        info7.out.find("version byte:     0x8C (dBase 7 with memo)\ndriver name:      DB437US0\n"),
        std::string::npos)
        << info7.out;
    EXPECT_NE(info7.out.find("  Quantity on hand I   4  0\n"), std::string::npos) << info7.out;
}

// No installed reader here reads dBase 7: the real tables are held to values checked by hand
// against their bytes.
TEST_F(Installed, RealDbase7TablesGiveTheirKnownValues) {
    if (!zevtest::haveRealData()) {
        GTEST_SKIP() << "no real tables in " << zevtest::realDataDir();
    }
    const fs::path root = zevtest::realDataDir();
    struct Case {
        const char *table;
        std::string firstLines;
    };
    const Case cases[] = {
        // Its memo file is not there: the ACTION column stays, empty.
        {"javadbf/fixtures/dbase_7.dbf", "\t2015-02-23\tDFG\t1\n\t2013-01-31\tGFS\t2\n"},
        {"javadbf/test_delete.dbf", "john\nsuzy\n"},
        {"javadbf/inventory.dbf", "1\t1\tDartboard\t53\t\t\n2\t1\tPing Pong\t69\t\t\n"},
        // No memo file either: Description stays, empty, beside the binary OLE Graphic.
        {"infused-dbf/dbase_8c.dbf",
         "1\tClown Triggerfish\tBallistoides conspicillum\t100.0000\t\t\n"
         "2\tGiant Maori Wrasse\tCheilinus undulatus\t228.0000\t\t\n"},
    };
    for (const Case &c : cases) {
        // dbase_7.dbf comes without its memo file.
        const Outcome result =
            run("-q -f tsv --no-header --ignore-missing-memo --date-format iso " +
                quote((root / c.table).string()));
        ASSERT_EQ(result.exitCode, 0) << c.table << "\n" << result.err;
        EXPECT_EQ(result.out.substr(0, c.firstLines.size()), c.firstLines) << c.table;
    }
    // The O double 193786 (C1 07 A7 D0 00 00 00 00), and a negative one further on.
    const Outcome bug102 =
        run("-q -f tsv --no-header " + quote((root / "javadbf/bug-102/bug102.dbf").string()));
    ASSERT_EQ(bug102.exitCode, 0) << bug102.err;
    EXPECT_EQ(bug102.out.substr(0, 7), "193786\t");
}

TEST_F(Installed, ExitCodes) {
    customers().writeFiles(path("customers.dbf"));
    DbfBuilder foreign(zevgen::dbase3);
    foreign.field("A", 'C', 1).record({"x"});
    std::vector<uint8_t> sixBytes = foreign.table();
    sixBytes[0] = 0xE5; // a version byte no reader here knows
    writeBytes(path("orders.dbf"), sixBytes);
    DbfBuilder encrypted(zevgen::dbase4);
    encrypted.encryption(1).field("A", 'C', 1).record({"x"});
    encrypted.writeFiles(path("secret.dbf"));
    fs::create_directory(dir / "folder.dbf");

    struct Case {
        std::string arguments;
        int exitCode;
        std::string message; // the start of the last line on stderr
    };
    const Case cases[] = {
        {"", 64, "zevimport: no table given"},
        {"customers.dbf --format xml", 64, "zevimport: --format"},
        {"orders.dbf", 65,
         "zevimport: orders.dbf: not a dBase II, III or IV table (version byte 0xE5: Clipper SIX "
         "driver with memo)"},
        {"absent.dbf", 66,
         "zevimport: absent.dbf: cannot open the table: No such file or directory"},
        {"folder.dbf", 66, "zevimport: folder.dbf: cannot open the table: it is a directory"},
        {"./customers.dbf --memo absent.dbt", 75,
         "zevimport: ./customers.dbf: cannot open the memo file absent.dbt"},
        {"customers.dbf --date-format yyyy-MM-ddTHH", 64,
         "zevimport: --date-format: a date cannot show 'T'"},
        {"secret.dbf", 68, "zevimport: secret.dbf: the table is encrypted"},
        {"customers.dbf --fields NAME,NOPE", 69,
         "zevimport: customers.dbf: the field list was not accepted: NOPE is not a field of the "
         "table"},
        {"customers.dbf --filter /nonexistent/libzevdbaso.so", 72,
         "zevimport: cannot load the filter"},
        {"customers.dbf -e cp4711", 72, "zevimport: no character-set table for code page 4711"},
        {"customers.dbf -o /nonexistent/out.csv", 73, "zevimport: /nonexistent/out.csv:"},
        {"customers.dbf -o /dev/full", 73, "zevimport: /dev/full:"},
    };
    for (const Case &c : cases) {
        const Outcome result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.arguments << "\n" << result.err;
        std::string last = result.err;
        while (!last.empty() && last.back() == '\n') {
            last.pop_back();
        }
        last = last.substr(last.rfind('\n') == std::string::npos ? 0 : last.rfind('\n') + 1);
        if (c.exitCode == 64) {
            last = result.err.substr(0, result.err.find('\n'));
        }
        EXPECT_EQ(last.rfind(c.message, 0), 0u) << c.arguments << "\n" << result.err;
    }
}

TEST_F(Installed, StatusesOfFailingMemoryAndDisks) {
    customers().writeFiles(path("customers.dbf"));
    const std::string filter =
        std::string("--filter ") + quote(ZEV_STAND_IN_FILTER) + " customers.dbf -f tsv";
    struct Case {
        std::string plan;
        int exitCode;
        std::string out;
    };
    const Case cases[] = {
        {"open=1", 70, ""},
        {"open=23", 74, ""},
        {"tokens=1,1", 0, "A\tB\na0\tb0\na1\tb1\n"},
        {"tokens=1,4", 71, "A\tB\na0\tb0\na1\tb1\n"},
        {"tokens=5", 70, "A\tB\na0\tb0\n"},
        {"tokens=1,23", 74, "A\tB\na0\tb0\n"},
    };
    for (const Case &c : cases) {
        const Outcome result = run(filter, "ZEV_STAND_IN=" + c.plan);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.plan << "\n" << result.err;
        EXPECT_EQ(result.out, c.out) << c.plan;
        EXPECT_EQ(result.exitCode == 0, result.err.empty()) << c.plan << "\n" << result.err;
    }
}

TEST_F(Installed, InfoDescribesTheTable) {
    customers().writeFiles(path("customers.dbf"));
    const Outcome info = run("--info customers.dbf");
    ASSERT_EQ(info.exitCode, 0) << info.err;
    for (const char *line :
         {"version byte:     0x83 (dBase III with memo)", "language driver:  0x03",
          "code page:        code page 1252", "records:          3", "fields:           5",
          "  NOTES       M  10  0", "memo file:        "}) {
        EXPECT_NE(info.out.find(line), std::string::npos) << line << "\n" << info.out;
    }
    EXPECT_NE(info.out.find("(found)"), std::string::npos);
}

// --- The dialog in a real terminal ---------------------------------------------------------

bool haveTmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class Terminal : public Installed {
protected:
    std::string session;
    // A tmux server of the test's own: a shared one exits when its last session ends, under the
    // new session another test is starting on it at the same time.
    std::string tmux() const { return "tmux -L " + session + " "; }
    void SetUp() override {
        Installed::SetUp();
        if (!haveTmux()) {
            GTEST_SKIP() << "tmux is not installed";
        }
        session = "zevimport-" + std::to_string(getpid());
    }
    void TearDown() override {
        if (!session.empty()) {
            std::system((tmux() + "kill-session -t " + session + " >/dev/null 2>&1").c_str());
        }
        Installed::TearDown();
    }
    void start(const std::string &arguments) {
        // The exit status is written under another name and then moved: finished() would
        // otherwise see the file between the shell's making it and writing it.
        const std::string command =
            "cd " + quote(dir.string()) + " && LC_ALL=C.UTF-8 " + quote(program.string()) + " " +
            arguments + " > out.csv; echo \"exit=$?\" > exit.part; mv exit.part exit.txt; sleep 30";
        ASSERT_EQ(std::system(
                      (tmux() + "new-session -d -x 100 -y 40 -s " + session + " " + quote(command))
                          .c_str()),
                  0);
    }
    std::string screen() {
        const fs::path capture = dir / "screen.txt";
        std::system(
            (tmux() + "capture-pane -p -t " + session + " > " + quote(capture.string())).c_str());
        return slurp(capture);
    }
    // Waits (up to ten seconds) for `text` on the screen.
    bool waitFor(const std::string &text, std::size_t occurrences = 1) {
        for (int i = 0; i < 200; ++i) {
            const std::string shown = screen();
            std::size_t count = 0;
            for (std::size_t at = shown.find(text); at != std::string::npos;
                 at = shown.find(text, at + 1)) {
                ++count;
            }
            if (count >= occurrences) {
                return true;
            }
            usleep(50000);
        }
        return false;
    }
    void type(const std::string &keys) {
        std::system((tmux() + "send-keys -t " + session + " -l " + quote(keys)).c_str());
        std::system((tmux() + "send-keys -t " + session + " Enter").c_str());
    }
    std::string finished() {
        for (int i = 0; i < 200 && !fs::exists(dir / "exit.txt"); ++i) {
            usleep(50000);
        }
        return slurp(dir / "exit.txt");
    }
};

TEST_F(Terminal, PromptAndATypedList) {
    customers().writeFiles(path("customers.dbf"));
    start("customers.dbf --choose --date-format iso");
    ASSERT_TRUE(waitFor("Fields to import")) << screen();
    const std::string shown = screen();
    EXPECT_NE(shown.find("Import from customers.dbf"), std::string::npos) << shown;
    EXPECT_NE(shown.find("NAME (C 20)"), std::string::npos) << shown;
    EXPECT_NE(shown.find("NOTES (M 10)"), std::string::npos) << shown;
    type("born, name");
    EXPECT_EQ(finished(), "exit=0\n") << screen();
    EXPECT_EQ(slurp(dir / "out.csv"),
              "NAME,BORN\n\"M\xC3\xBCller, Hans\",1958-03-12\nWeiss,1980-02-29\n");
}

TEST_F(Terminal, UnknownNameShowsTheMessageAndTheDialogAgain) {
    customers().writeFiles(path("customers.dbf"));
    start("customers.dbf --choose");
    ASSERT_TRUE(waitFor("Fields to import")) << screen();
    type("name,nope");
    ASSERT_TRUE(waitFor("Fields to import", 2)) << screen();
    EXPECT_NE(screen().find("NOPE - Is not a valid field for this database."), std::string::npos)
        << screen();
    type("all");
    EXPECT_EQ(finished(), "exit=0\n") << screen();
    EXPECT_EQ(slurp(dir / "out.csv").substr(0, 31), "NAME,BORN,BALANCE,ACTIVE,NOTES\n");
}

TEST_F(Terminal, CancelledDialog) {
    customers().writeFiles(path("customers.dbf"));
    start("customers.dbf --choose");
    ASSERT_TRUE(waitFor("Fields to import")) << screen();
    type("q");
    EXPECT_EQ(finished(), "exit=69\n") << screen();
    EXPECT_TRUE(waitFor("the field selection was cancelled")) << screen();
}

// On a terminal, without --choose, every field is imported without a prompt.
TEST_F(Terminal, NoDialogWithoutChoose) {
    customers().writeFiles(path("customers.dbf"));
    start("customers.dbf");
    EXPECT_EQ(finished(), "exit=0\n") << screen();
    EXPECT_EQ(slurp(dir / "out.csv").substr(0, 31), "NAME,BORN,BALANCE,ACTIVE,NOTES\n");
    EXPECT_EQ(screen().find("Fields to import"), std::string::npos) << screen();
}

} // namespace

// --- The real tables of others, against dbfread ------------------------------------------------

namespace real {

bool haveDbfread() {
    return std::system("/usr/bin/python3 -c 'import dbfread' >/dev/null 2>&1") == 0;
}

// Tables where the two readers part, and why; their values are not compared.
const std::map<std::string, std::string> knownDifferences = {
    {"infused-dbf/dbase_02.dbf",
     "dbfread does not read dBase II descriptors (it stops at type 'S')"},
    {"infused-dbf/dbase_03.dbf",
     "two fields are named Point_ID: zevimport writes both, dbfread's record dictionary keeps one "
     "(the values agree otherwise)"},
    {"infused-dbf/dbase_8b.dbf", "the structured memos' length fields decide what the filter "
                                 "delivers; dbfread reads to the 0x1A "
                                 "mark and keeps a line break the length field leaves out"},
    {"infused-dbf/polygon.dbf", "a table without fields: its one record gives an empty token "
                                "stream, which the host cannot tell "
                                "from a table without records"},
    {"javadbf/bug_64_excel_dbf/wrong-exented-character-field.dbf",
     "a character field longer than 255 bytes (the decimals byte used as the high byte of the "
     "length); "
     "the filter takes the length byte alone, so the records are misaligned"},
    {"javadbf/bug-77-no-header-record-terminator/continents-null-header-record-terminator.dbf",
     "dbfread fails on a header without the 0x0D terminator"},
    {"javadbf/bug-77-no-header-record-terminator/continents_no_header_record_terminator.dbf",
     "dbfread fails on a header without the 0x0D terminator"},
    {"infused-dbf/dbase_f5.dbf",
     "a memo with tabs in record 13 (see foxref_ref.dbf); the other records agree"},
    {"javadbf/fixtures/foxpro-xsource/foxref_ref.dbf",
     "tabs inside character values: the filter hands a tab on as the field-break token, so a value "
     "with tabs spreads over the columns behind it"},
    {"infused-dbf/mazovia.dbf", "its records begin with 0x00 in place of the blank: live records "
                                "for the filter, skipped by dbfread"},
    {"javadbf/bug-33-corrupted-file-sync-mode/myfileafter-corrupted.dbf",
     "a damaged table whose header counts one record of the three in the file, the third cut "
     "short: "
     "dbfread stops at the count; the filter reads to the file's end and ends the import as "
     "damaged "
     "in the cut record (exit 71, the whole records written)"},
    // dbfread does not read dBase 7 (48-byte descriptors): these are held to their known values
    // in RealDbase7TablesGiveTheirKnownValues.
    {"javadbf/bug-102/bug102.dbf", "dBase 7"},
    {"javadbf/fixtures/dbase_7.dbf", "dBase 7"},
    {"javadbf/test_delete.dbf", "dBase 7"},
    {"javadbf/inventory.dbf", "dBase 7"},
    {"infused-dbf/dbase_8c.dbf", "dBase 7"},
};

// Encodings the table does not name itself.
const std::map<std::string, std::string> encodings = {
    {"infused-dbf/dbase_03_cyrillic.dbf", "utf-8"}, // language driver 0xF0, text in UTF-8
};

// --- Code pages: every shipped one, UTF-8 found in the text, the .cpg before the driver byte ----

// `utf8` in `iconvName` as glibc writes it; empty when iconv cannot.
std::string iconvEncode(const std::string &utf8, const char *iconvName) {
    iconv_t converter = iconv_open(iconvName, "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return {};
    }
    std::string in = utf8;
    std::string out(utf8.size() * 4 + 8, '\0');
    char *inAt = in.data();
    char *outAt = out.data();
    std::size_t inLeft = in.size();
    std::size_t outLeft = out.size();
    const bool ok =
        iconv(converter, &inAt, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) &&
        inLeft == 0;
    iconv_close(converter);
    return ok ? out.substr(0, out.size() - outLeft) : std::string();
}

TEST_F(Installed, EveryCodePageReadsBackItsOwnScript) {
    // A line of each code page's script; the driver byte that names it, or 0 where -e must.
    struct Case {
        int codePage;
        const char *iconvName;
        uint8_t driver;
        std::string line;
    };
    const Case cases[] = {
        {437, "IBM437", 0x01, "Müller Ærö £"},
        {737, "CP737", 0x6A, "Καλημέρα κόσμε"},
        {775, "CP775", 0, "Ąžuolas ėjo į Rygą"},
        {850, "IBM850", 0x02, "Müller Ærø ß"},
        {852, "IBM852", 0x64, "Żółć gęślą jaźń"},
        {855, "IBM855", 0, "Привет мир"},
        {857, "IBM857", 0x6B, "İstanbul ğüşö"},
        {858, "IBM858", 0, "Müller 5 €"},
        {860, "IBM860", 0x24, "São João"},
        {861, "IBM861", 0x67, "Þórður Ólafsson"},
        {862, "IBM862", 0, "שלום עולם"},
        {863, "IBM863", 0x6C, "Québec Montréal"},
        {864, "IBM864", 0, "٠١٢٣ ٪"},
        {865, "IBM865", 0x66, "Ærø Øst"},
        {866, "IBM866", 0x65, "Привет мир"},
        {869, "IBM869", 0, "Καλημέρα κόσμε"},
        {874, "WINDOWS-874", 0x7C, "สวัสดีครับ"},
        {1250, "CP1250", 0xC8, "Żółć gęślą jaźń"},
        {1251, "CP1251", 0xC9, "Привет мир"},
        {1252, "CP1252", 0x03, "Müller Ærø €"},
        {1253, "CP1253", 0xCB, "Καλημέρα κόσμε"},
        {1254, "CP1254", 0xCA, "İstanbul ğüşö"},
        {1255, "CP1255", 0x7D, "שלום עולם"},
        {1256, "CP1256", 0x7E, "مرحبا بالعالم"},
        {1257, "CP1257", 0xCC, "Ąžuolas ėjo į Rygą"},
        {1258, "CP1258", 0, "Đông Hà âê"},
        {10000, "MACINTOSH", 0x04, "Crème brûlée"},
        {10007, "CP10007", 0x96, "Привет мир"},
        {10029, "MAC-CENTRALEUROPE", 0x97, "Łódź Źródło"},
        {20866, "KOI8-R", 0, "Привет мир"},
        {21866, "KOI8-U", 0, "Привіт світ"},
        {28592, "ISO-8859-2", 0, "Żółć gęślą"},
        {28593, "ISO-8859-3", 0, "Ħamrun ġħajn"},
        {28594, "ISO-8859-4", 0, "Ģirts ŗūķis"},
        {28595, "ISO-8859-5", 0, "Привет мир"},
        {28596, "ISO-8859-6", 0, "مرحبا"},
        {28597, "ISO-8859-7", 0, "Καλημέρα κόσμε"},
        {28598, "ISO-8859-8", 0, "שלום עולם"},
        {28599, "ISO-8859-9", 0, "İstanbul ğüşö"},
        {28603, "ISO-8859-13", 0, "Ąžuolas ėjo"},
        {28605, "ISO-8859-15", 0, "Œuvre 5 €"},
        // 表 and 功 have 0x5C, a backslash, as their second byte; 丂 0x40, 갂 a letter.
        {932, "WINDOWS-31J", 0x7B, "東京都 ｶﾀｶﾅ 表示"},
        {936, "CP936", 0x7A, "北京市 中文 丂"},
        {949, "CP949", 0x79, "서울특별시 한국어 갂"},
        {950, "CP950", 0x78, "臺北市 功夫"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::string stored = iconvEncode(c.line, c.iconvName);
        if (stored.empty()) {
            std::printf("iconv lacks %s; code page %d not tried\n", c.iconvName, c.codePage);
            continue;
        }
        DbfBuilder table(zevgen::dbase3);
        table.languageDriver(c.driver)
            .field("NAME", 'C', 40)
            .field("N", 'N', 3)
            .record({stored, "7"});
        table.writeFiles(path("script.dbf"));
        const std::string selected = c.driver != 0 ? "" : " -e " + std::to_string(c.codePage);
        const Outcome imported = run("script.dbf -f tsv --no-header" + selected);
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(imported.out, c.line + "\t7\n");
        EXPECT_EQ(imported.err, "");
    }
}

TEST_F(Installed, DoubleByteTextArrivesWholeInNamesValuesAndMemos) {
    const std::string name = iconvEncode("東京", "WINDOWS-31J"); // four bytes
    const std::string city = iconvEncode("東京都表示", "WINDOWS-31J");
    // A memo whose every 512-byte piece ends between the two bytes of a character, and long
    // enough to spread over several chunks.
    std::string memo(511, 'a');
    std::string memoUtf8 = memo;
    for (int k = 0; k < 700; ++k) {
        memo += city;
        memoUtf8 += "東京都表示";
    }
    DbfBuilder table(zevgen::dbase3Memo);
    table.languageDriver(0x7B).field(name, 'C', 40).field("NOTES", 'M', 10);
    // Enough records that values meet every place of the 2048-byte chunks.
    for (int k = 0; k < 300; ++k) {
        table.record(
            {city + std::string(static_cast<std::size_t>(k % 7), 'x'), k == 150 ? memo : ""});
    }
    table.writeFiles(path("tokyo.dbf"));
    const Outcome imported = run("tokyo.dbf -f tsv");
    ASSERT_EQ(imported.exitCode, 0) << imported.err;
    std::string expected = "東京\tNOTES\n";
    for (int k = 0; k < 300; ++k) {
        expected += "東京都表示" + std::string(static_cast<std::size_t>(k % 7), 'x') + "\t" +
                    (k == 150 ? memoUtf8 : "") + "\n";
    }
    EXPECT_EQ(imported.out, expected);
    EXPECT_EQ(imported.err, "");
}

TEST_F(Installed, Utf8TablesAndTheCpgFile) {
    // A GIS table: no driver byte, no .cpg, UTF-8 text.
    DbfBuilder gis(zevgen::dbase3);
    gis.field("NAME", 'C', 20).record({"Kangw\xC5\x8Fn-do"}).record({"Seoul"});
    gis.writeFiles(path("gis.dbf"));
    Outcome imported = run("gis.dbf --no-header");
    EXPECT_EQ(imported.out, "Kangw\xC5\x8Fn-do\nSeoul\n");
    EXPECT_EQ(imported.err, "");
    // Plain ASCII proves nothing, and 1252 text is not UTF-8: both read as 1252.
    DbfBuilder latin(zevgen::dbase3);
    latin.field("NAME", 'C', 20).record({"M\xFCller"});
    latin.writeFiles(path("latin.dbf"));
    EXPECT_EQ(run("latin.dbf --no-header").out, "M\xC3\xBCller\n");

    // The .cpg goes before the driver byte: 1251 text in a table whose driver byte says 1252.
    DbfBuilder cyrillic(zevgen::dbase3);
    cyrillic.languageDriver(0x03).field("NAME", 'C', 20).record({iconvEncode("Привет", "CP1251")});
    cyrillic.writeFiles(path("ru.dbf"));
    const struct {
        const char *cpg;
        const char *arrives;
    } names[] = {{"1251\r\n", "Привет\n"},
                 {"ANSI 1251", "Привет\n"},
                 {"CP1251", "Привет\n"},
                 {"\xEF\xBB\xBFWindows-1251\n", "Привет\n"}};
    for (const auto &n : names) {
        std::ofstream(path("ru.cpg"), std::ios::binary | std::ios::trunc) << n.cpg;
        imported = run("ru.dbf --no-header");
        EXPECT_EQ(imported.out, n.arrives) << n.cpg;
        EXPECT_EQ(imported.err, "") << n.cpg;
    }
    // -e goes before both (the bytes of "Привет" in 1252 are "Ïðèâåò").
    EXPECT_EQ(run("ru.dbf --no-header -e 1252").out, "Ïðèâåò\n");
    // An unknown name: said, and the driver byte decides.
    std::ofstream(path("ru.cpg"), std::ios::binary | std::ios::trunc) << "klingon\n";
    imported = run("ru.dbf --no-header");
    EXPECT_EQ(imported.exitCode, 0);
    EXPECT_EQ(imported.out, "Ïðèâåò\n");
    EXPECT_NE(imported.err.find("ru.cpg names an unknown encoding 'klingon'"), std::string::npos)
        << imported.err;
    EXPECT_NE(imported.err.find("reading it as code page 1252 (from language driver 0x03)"),
              std::string::npos)
        << imported.err;

    // Text not valid in the chosen encoding never stops the import: U+FFFD, counted once.
    DbfBuilder broken(zevgen::dbase3);
    broken.field("NAME", 'C', 20).record({"Kangw\xC5n"}).record({"b\xFF\xFE"});
    broken.writeFiles(path("broken.dbf"));
    imported = run("broken.dbf --no-header -e utf8");
    EXPECT_EQ(imported.exitCode, 0);
    EXPECT_EQ(imported.out, "Kangw\xEF\xBF\xBDn\nb\xEF\xBF\xBD\xEF\xBF\xBD\n");
    EXPECT_EQ(imported.err, "zevimport: broken.dbf: 3 bytes not valid in UTF-8 became U+FFFD\n");
    DbfBuilder badPairs(zevgen::dbase3);
    badPairs.languageDriver(0x7A)
        .field("NAME", 'C', 20)
        .record({"\x81\x7F"
                 "a"}); // no such character
    badPairs.writeFiles(path("bad936.dbf"));
    imported = run("bad936.dbf --no-header");
    EXPECT_EQ(imported.exitCode, 0);
    EXPECT_NE(imported.err.find("not valid in code page 936 became U+FFFD"), std::string::npos)
        << imported.err;

    // -e 1257 and --list-encodings know the new tables and what selects them.
    EXPECT_EQ(run("latin.dbf --no-header -e 1257").exitCode, 0);
    const Outcome list = run("--list-encodings");
    for (const char *line :
         {"1257   Windows Baltic", "driver 0xCC", "949    Korean", ".cpg EUC-KR", "utf-8  UTF-8"}) {
        EXPECT_NE(list.out.find(line), std::string::npos) << line;
    }
}

} // namespace real

TEST_F(Installed, RealTablesReadAsDbfreadReadsThem) {
    if (!zevtest::haveRealData()) {
        GTEST_SKIP() << "no real tables in " << zevtest::realDataDir();
    }
    if (!real::haveDbfread()) {
        GTEST_SKIP() << "python3-dbfread is not installed";
    }
    const fs::path root = zevtest::realDataDir();
    const std::string script =
        std::string(ZEV_SOURCE_DIR) + "/tests/e2e/zevimport/dbfread_reference.py";
    for (const auto &entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".dbf") {
            continue;
        }
        const std::string name = fs::relative(entry.path(), root).string();
        const std::string table = quote(entry.path().string());
        const auto given = real::encodings.find(name);
        std::string encoding = given != real::encodings.end() ? given->second : "";
        if (encoding.empty()) {
            const Outcome info = run("--info " + table);
            const std::string label = "code page:        code page ";
            const std::size_t at = info.out.find(label);
            ASSERT_NE(at, std::string::npos) << name << "\n" << info.out;
            const std::size_t from = at + label.size();
            encoding = "cp" + info.out.substr(from, info.out.find_first_of(" ,\n", from) - from);
        }
        const Outcome imported =
            run("-q -f jsonl --ignore-missing-memo -e " + encoding + " " + table);
        if (imported.exitCode == 65) {
            continue; // not a dBase II, III or IV table: the filter does not read it
        }
        // The one real table cut inside a record ends as damaged, behind its whole records.
        const bool cut = name.find("myfileafter-corrupted") != std::string::npos;
        ASSERT_EQ(imported.exitCode, cut ? 71 : 0) << name << "\n" << imported.err;
        if (real::knownDifferences.count(name) > 0) {
            continue;
        }
        const fs::path expected = dir / "expected.jsonl";
        const int status = std::system(("/usr/bin/python3 " + quote(script) + " " + table + " " +
                                        encoding + " > " + quote(expected.string()) + " 2>&1")
                                           .c_str());
        ASSERT_EQ(status, 0) << name << "\n" << slurp(expected);
        EXPECT_EQ(imported.out, slurp(expected)) << name;
    }
}

namespace {

void cutFile(const fs::path &file, std::uintmax_t bytesGone) {
    fs::resize_file(file, fs::file_size(file) - bytesGone);
}

std::string lastLine(std::string text) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const std::size_t at = text.rfind('\n');
    return at == std::string::npos ? text : text.substr(at + 1);
}

// --- Damaged tables and careless commands ------------------------------------------------------

// A table cut inside a record: the whole records are written, the cut one is not, and the exit
// code and message say where the table ended. A memo file cut inside a memo: everything is
// written, the records named, exit 76 (0 with --ignore-damage).
TEST_F(Installed, DamagedTablesAndMemoFiles) {
    customers().writeFiles(path("customers.dbf"));
    const std::string whole = run("customers.dbf -f tsv").out;
    fs::copy_file(path("customers.dbf"), path("cut.dbf"));
    fs::copy_file(path("customers.dbt"), path("cut.dbt"));
    cutFile(dir / "cut.dbf", 1 + 10); // the end mark and the last record's memo field
    {
        const Outcome result = run("cut.dbf -f tsv");
        EXPECT_EQ(result.exitCode, 71) << result.err;
        EXPECT_EQ(result.out, whole.substr(0, whole.rfind("Weiss")));
        EXPECT_EQ(lastLine(result.err)
                      .rfind("zevimport: cut.dbf: the table ends inside record 3, at byte", 0),
                  0u)
            << result.err;
    }
    // Without its end mark the table is whole.
    fs::copy_file(path("customers.dbf"), path("nomark.dbf"));
    cutFile(dir / "nomark.dbf", 1);
    EXPECT_EQ(run("nomark.dbf -f tsv --memo customers.dbt").exitCode, 0);

    // The memo of the first record, cut after "line one".
    DbfBuilder memoCut = customers();
    memoCut.writeFiles(path("memo.dbf"));
    const std::string memo = slurp(dir / "memo.dbt");
    fs::resize_file(dir / "memo.dbt", memo.find("line one") + 8);
    for (const bool ignore : {false, true}) {
        const Outcome result =
            run(std::string("memo.dbf -f tsv") + (ignore ? " --ignore-damage" : ""));
        EXPECT_EQ(result.exitCode, ignore ? 0 : 76) << result.err;
        EXPECT_NE(result.out.find("\tline one\n"), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("Weiss"), std::string::npos);
        EXPECT_EQ(lastLine(result.err),
                  "zevimport: memo.dbf: the memo file ends inside the memo of record 1 (counted "
                  "among the records written, from 1): what it holds of it was written");
    }
    // Headers that the file ends inside are refused.
    DbfBuilder lying(zevgen::dbase3);
    lying.field("A", 'C', 10).field("B", 'C', 10).field("C", 'N', 5);
    lying.writeFiles(path("lying.dbf"));
    std::string bytes = slurp(dir / "lying.dbf");
    bytes.resize(140, ' ');
    bytes[8] = '\xFF';
    bytes[9] = '\xFF';
    std::ofstream(dir / "lying.dbf", std::ios::binary) << bytes;
    EXPECT_EQ(run("lying.dbf").exitCode, 68);
    EXPECT_EQ(run("--help").out.find("76  imported with damaged memos") != std::string::npos, true);
}

// -o onto the table or its memo file, however spelled or linked, is refused and touches nothing.
TEST_F(Installed, OutputOntoAnInputIsRefused) {
    customers().writeFiles(path("customers.dbf"));
    fs::create_directory(dir / "sub");
    fs::create_hard_link(dir / "customers.dbf", dir / "linked.dbf");
    const std::string table = slurp(dir / "customers.dbf"), memo = slurp(dir / "customers.dbt");
    for (const std::string &output :
         std::vector<std::string>{"customers.dbf", "./sub/../customers.dbf", "linked.dbf",
                                  "customers.dbt", path("customers.dbt")}) {
        const Outcome result = run("customers.dbf -o " + quote(output));
        EXPECT_EQ(result.exitCode, 64) << output << "\n" << result.err;
        EXPECT_NE(result.err.find("it is not overwritten"), std::string::npos) << result.err;
    }
    EXPECT_EQ(run("customers.dbf --memo customers.dbt -o linked.dbf").exitCode, 64);
    EXPECT_EQ(slurp(dir / "customers.dbf"), table);
    EXPECT_EQ(slurp(dir / "customers.dbt"), memo);
}

// The output replaces an existing file only when the import is whole; its mode is kept, and a
// new file gets the mode of a plain create.
TEST_F(Installed, OutputIsReplacedOnlyWhenWhole) {
    customers().writeFiles(path("customers.dbf"));
    fs::copy_file(path("customers.dbf"), path("cut.dbf"));
    fs::copy_file(path("customers.dbt"), path("cut.dbt"));
    cutFile(dir / "cut.dbf", 5);
    std::ofstream(dir / "out.csv") << "old\n";
    chmod(path("out.csv").c_str(), 0640);
    EXPECT_EQ(run("cut.dbf -o out.csv").exitCode, 71);
    EXPECT_EQ(slurp(dir / "out.csv"), "old\n");
    EXPECT_EQ(run("customers.dbf -o out.csv -e cp4711").exitCode, 72);
    EXPECT_EQ(slurp(dir / "out.csv"), "old\n");
    EXPECT_TRUE(temporaryFiles().empty());
    EXPECT_EQ(run("customers.dbf -o out.csv").exitCode, 0);
    EXPECT_EQ(slurp(dir / "out.csv"), run("customers.dbf").out);
    EXPECT_EQ(fs::status(dir / "out.csv").permissions() & fs::perms::mask, fs::perms(0640));
    EXPECT_EQ(run("customers.dbf -o new.csv", "", "").exitCode, 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(static_cast<mode_t>(fs::status(dir / "new.csv").permissions() & fs::perms::mask),
              static_cast<mode_t>(0666 & ~mask));
    EXPECT_TRUE(temporaryFiles().empty());
}

// SIGINT or SIGTERM in the middle of an import: the program ends by the signal, the old output
// is as it was, no temporary file is left. The table comes through a FIFO that stops halfway,
// so the signal lands mid-import whatever the machine's speed.
TEST_F(Installed, SignalsLeaveTheOldOutput) {
    const std::string table = [&] {
        bigTable(40000).writeFiles(path("big.dbf"));
        return slurp(dir / "big.dbf");
    }();
    signal(SIGPIPE, SIG_IGN);
    for (const int sent : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sent);
        std::ofstream(dir / "out.csv") << "old\n";
        fs::remove(dir / "big.fifo");
        ASSERT_EQ(mkfifo(path("big.fifo").c_str(), 0600), 0);
        const int devNull = ::open("/dev/null", O_RDONLY);
        const pid_t child = start({"big.fifo", "-o", "out.csv", "--threads", "2"}, devNull);
        ::close(devNull);
        const int fifo = ::open(path("big.fifo").c_str(), O_WRONLY);
        ASSERT_GE(fifo, 0);
        const std::size_t half = table.size() / 2;
        ASSERT_EQ(::write(fifo, table.data(), half), static_cast<ssize_t>(half));
        // Wait until the output is under way beside its final name.
        for (int wait = 0; wait < 1000 && temporaryFiles().empty(); ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_FALSE(temporaryFiles().empty()) << slurp(dir / "stderr");
        kill(child, sent);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ::close(fifo);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sent) << status;
        EXPECT_EQ(slurp(dir / "out.csv"), "old\n");
        EXPECT_TRUE(temporaryFiles().empty());
    }
}

// A table from standard input, a pipe or a FIFO gives what the file gives; a memo file that is a
// directory or a FIFO is named, and nothing waits for it.
TEST_F(Installed, TablesFromStreamsAndMemoFilesThatAreNoFiles) {
    bigTable(9000).writeFiles(path("big.dbf")); // more than the 64 KB head the host keeps
    customers().writeFiles(path("customers.dbf"));
    for (const std::string &name : std::vector<std::string>{"big", "customers"}) {
        SCOPED_TRACE(name);
        const std::string memo = name == "customers" ? " --memo customers.dbt" : "";
        const std::string expected = run(name + ".dbf -f jsonl" + memo).out;
        ASSERT_FALSE(expected.empty());
        // No message either: a stream's length is not the head's (nor known, from a pipe).
        const Outcome redirected = run("- -f jsonl" + memo, "", slurp(dir / (name + ".dbf")));
        EXPECT_TRUE(redirected.out == expected);
        EXPECT_EQ(redirected.err, "");
        const std::string options = " -f jsonl" + memo;
        const Outcome piped = shell("cat " + name + ".dbf | \"$ZEVIMPORT\" -" + options);
        EXPECT_TRUE(piped.out == expected) << piped.err;
        const Outcome substituted = shell("\"$ZEVIMPORT\" <(cat " + name + ".dbf)" + options);
        EXPECT_TRUE(substituted.out == expected) << substituted.err;
        const Outcome fifo = shell("mkfifo " + name + ".fifo && (cat " + name + ".dbf > " + name +
                                   ".fifo &) && \"$ZEVIMPORT\" " + name + ".fifo" + options);
        EXPECT_TRUE(fifo.out == expected) << fifo.err;
        for (const Outcome *streamed : {&piped, &substituted, &fifo}) {
            EXPECT_EQ(streamed->err, "");
        }
    }
    // A table cut short behind standard input redirected from it is said to be, as the file is.
    const std::string big = slurp(dir / "big.dbf");
    std::ofstream(path("cut.dbf"), std::ios::binary) << big.substr(0, big.size() - 1000);
    const Outcome cutFile = run("cut.dbf -f jsonl");
    const Outcome cutStream = run("- -f jsonl", "", slurp(dir / "cut.dbf"));
    EXPECT_NE(cutFile.err.find("short of the header's 9000 records"), std::string::npos)
        << cutFile.err;
    EXPECT_NE(cutStream.err.find("short of the header's 9000 records"), std::string::npos)
        << cutStream.err;
    fs::create_directory(dir / "notes");
    Outcome result = run("customers.dbf --memo notes");
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_EQ(result.err, "zevimport: --memo notes: the memo file is a directory\n");
    ASSERT_EQ(mkfifo(path("notes.fifo").c_str(), 0600), 0);
    result = run("customers.dbf --memo notes.fifo");
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("the memo file is a FIFO"), std::string::npos) << result.err;
    // The memo file beside the table is a FIFO: named, never opened (no wait), and a memo file that
    // cannot be read, so the import fails unless told to go on without it.
    fs::create_directory(dir / "fifo");
    customers().writeFiles(path("fifo/customers.dbf"));
    fs::remove(dir / "fifo/customers.dbt");
    ASSERT_EQ(mkfifo(path("fifo/customers.dbt").c_str(), 0600), 0);
    result = run("fifo/customers.dbf");
    EXPECT_EQ(result.exitCode, 75);
    EXPECT_NE(result.err.find("cannot open the memo file fifo/customers.dbt: it is a FIFO"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(run("fifo/customers.dbf --ignore-missing-memo").exitCode, 0);
}

// Messages that used to say too little.
TEST_F(Installed, MessagesNameWhatIsWrong) {
    customers().writeFiles(path("customers.dbf"));
    std::string unknown;
    for (int i = 0; i < 300; ++i)
        unknown += (i ? "," : "") + std::string("NOSUCHFIELD") + std::to_string(i);
    Outcome result = run("customers.dbf --fields " + unknown);
    EXPECT_EQ(result.exitCode, 69);
    EXPECT_EQ(
        result.err,
        "zevimport: customers.dbf: the field list was not accepted: NOSUCHFIELD0 is not a field of "
        "the table (nor are 299 more names of the list)\n");
    result = run("customers.dbf -e -1");
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_EQ(result.err.rfind("zevimport: -e -1: not a code page", 0), 0u) << result.err;
}

} // namespace
