// A test host holding one table (and its memo file), with identity character-set tables for
// set -1 and 850, so that an import's text arrives byte for byte as stored.
#pragma once

#include <string>
#include <vector>

#include "dbf_builder.h"
#include "test_host.h"

namespace zevtest {

struct ImportFixture {
    TestHost host;

    explicit ImportFixture(const zevgen::DbfBuilder &table, const std::string &name = "table.dbf");
    ImportFixture();
    // With a host of the constructing thread's own (TestHost(ThisThread)).
    ImportFixture(ThisThread, const zevgen::DbfBuilder &table);

    // The memo file is named as `version` names it (.dbt, or .fpt for FoxPro).
    void setTable(const Bytes &table, const Bytes &memo = {}, const std::string &name = "table.dbf",
                  std::uint8_t version = zevgen::dbase3);

    // list() with item 64 asking for every dialect.
    ParameterList dialectList() const;

    // Items 13, 14 and 19 (code page 850).
    ParameterList list() const { return ParameterList::standard(host, 850); }

    // An import of every field without a dialog (item 24), through the linked filter.
    ImportRun importAll(int maxCalls = 1000000);
    ImportRun import(const ParameterList &list, int maxCalls = 1000000);

private:
    void addIdentityCharsets();
};

// The values of a stream, as records of strings, for comparing with expectedRecords().
std::vector<zevgen::ValueList> valuesOf(const ImportRun &run);

} // namespace zevtest
