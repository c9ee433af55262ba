// fuzzParameters: the parameter list bytes at the head of the token buffer, then the import
// they open. The fuzzer's bytes never become addresses: wherever an item 13 or 14 carries an
// address, the harness writes the real table there (or null, as the item's first payload byte
// says), and it checks with parseParameterList that no other address got through.
#include <algorithm>

#include "dbf_builder.h"
#include "dialog_user.h"
#include "filter/parameter_list.h"
#include "fuzz_targets.h"
#include "selection/field_selection.h"

namespace zevfuzz {
namespace {

bool isFlagItem(std::uint8_t tag) {
    return tag == ZEV_TAG_DELIMITED || tag == ZEV_TAG_CELLS || tag == ZEV_TAG_FIELD_NAMES ||
           tag == ZEV_TAG_ALL_FIELDS || tag == ZEV_TAG_OPEN_MODE_32;
}

void putAddress(std::uint8_t *payload, const void *table) {
    auto value = reinterpret_cast<std::uintptr_t>(table);
    for (std::size_t i = 0; i < sizeof value; ++i)
        payload[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Walks the list item by item as the filter reads it and puts real addresses into items 13
// and 14.
void placeAddresses(Bytes &list, const zevtest::TestHost &host) {
    std::size_t p = 0;
    while (p < list.size() && list[p] != ZEV_TAG_END) {
        std::uint8_t tag = list[p];
        if (isFlagItem(tag)) {
            p += 2;
            continue;
        }
        if (p + 1 >= list.size() || list[p + 1] == 0) break;
        std::size_t length = list[p + 1];
        if (p + 1 + length > list.size()) break;
        if ((tag == ZEV_TAG_FILE_SERVICES || tag == ZEV_TAG_HOST_SERVICES) &&
            length - 1 >= sizeof(void *)) {
            // A first payload byte whose low four bits are all set stands for a host that hands
            // over no table.
            bool none = (list[p + 2] & 0x0F) == 0x0F;
            const void *table = none ? nullptr
                                : tag == ZEV_TAG_FILE_SERVICES
                                    ? static_cast<const void *>(host.fileServices)
                                    : static_cast<const void *>(host.hostServices);
            putAddress(&list[p + 2], table);
        }
        p += 1 + length;
    }
}

zevgen::DbfBuilder sampleTable() {
    zevgen::DbfBuilder table(zevgen::dbase3Memo);
    table.field("NAME", 'C', 10).field("AGE", 'N', 3).field("BORN", 'D', 8).field("NOTES", 'M', 10);
    table.record({"Smith", "42", "19811224", "a note"}).deletedRecord({"Gone", "1", "", ""});
    table.record({"Jones", "7", "20170301", std::string(700, 'n')});
    return table;
}

} // namespace

int fuzzParameters(const std::uint8_t *data, std::size_t size) {
    static const zevgen::DbfBuilder table = sampleTable();
    static const Bytes tableBytes = table.table();
    static const Bytes memoBytes = table.memo();

    zevtest::TestHost host;
    addIdentityTables(host, {-1, 850});
    host.addFile("table.dbf", tableBytes);
    host.addFile("table.dbt", memoBytes);
    host.setInput("table.dbf");
    zevtest::DialogUser user(host, {zevtest::DialogAnswer::listed("AGE,NAME")});

    // The list lies in a host's fresh token buffer: what follows the fuzzer's bytes is zero,
    // and the filter reads all 2048 bytes of it.
    Bytes list(ZEV_TOKEN_BUFFER_SIZE, 0);
    std::copy_n(data, std::min<std::size_t>(size, ZEV_TOKEN_BUFFER_SIZE), list.begin());
    placeAddresses(list, host);

    zev::ParameterSettings settings{};
    zev::SelectionRequest selection{};
    zev::parseParameterList(settings, selection, list.data(), list.size());
    check(settings.fileServices == nullptr || settings.fileServices == host.fileServices,
          "an address from the fuzzer's bytes reached the FileServices table");
    check(settings.hostServices == nullptr || settings.hostServices == host.hostServices,
          "an address from the fuzzer's bytes reached the HostServices table");
    check(std::find(std::begin(selection.fieldList), std::end(selection.fieldList), '\0') !=
              std::end(selection.fieldList),
          "fieldList without its NUL");

    check(settings.tokenBufferSize >= ZEV_TOKEN_BUFFER_SIZE &&
              settings.tokenBufferSize <= ZEV_TOKEN_BUFFER_MOST,
          "item 68 gave a token buffer outside the sizes the filter uses");

    // A list without its tag 0 that fills all 2048 bytes is given as it is: parsing must stop
    // at the end of the buffer (the guard behind it would show a read only to ASan). The host
    // has the buffer its list says it has.
    watchImport(host, list, 64, settings.tokenBufferSize);
    return 0;
}

} // namespace zevfuzz
