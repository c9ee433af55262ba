// Character-set tables read once and served from memory to the imports of a table's slices: what
// is held is each small regular file whole, and a table the filter asks for by a held path comes
// from memory, the others from their files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "serve/file_services.h"
#include "serve/held_files.h"
#include "served_calls.h"
#include "temp_folder.h"

namespace zevimport {
namespace {

namespace fs = std::filesystem;

struct HeldFolder : zevtest::TempFolder {};

TEST_F(HeldFolder, HoldsSmallRegularFilesWhole) {
    const std::string table = write("zev850.cst", std::string("\x00\x01\xFFtable", 8));
    const std::string empty = write("empty.cst", "");
    const std::string large = write("large.cst", std::string(heldFileLimit + 1, 'x'));
    const std::string limit = write("limit.cst", std::string(heldFileLimit, 'y'));
    const std::shared_ptr<const HeldFiles> held = holdFiles(
        {table, empty, large, limit, (dir / "missing.cst").string(), dir.string(), table});
    ASSERT_EQ(held->size(), 3u);
    EXPECT_EQ(std::string(held->at(table).begin(), held->at(table).end()),
              std::string("\x00\x01\xFFtable", 8));
    EXPECT_TRUE(held->at(empty).empty());
    EXPECT_EQ(held->at(limit).size(), heldFileLimit);
    EXPECT_EQ(held->count(large), 0u); // too large: opened where it lies
}

TEST_F(HeldFolder, FindFileServesAHeldTableFromMemory) {
    const std::string heldPath = write("zev850.cst", "held bytes");
    write("zev437.cst", "on disk");
    FileSettings settings;
    settings.cstDir = dir.string();
    settings.heldCharsets = holdFiles({heldPath});
    fs::remove(heldPath); // whatever becomes of the file, the import reads what was held
    FileServicesHost host(std::move(settings));
    const served::FileCalls calls(host.slots());

    FileObject held = calls.find(ZEV_FIND_CHARSET, "zev850.cst");
    ASSERT_EQ(calls.open(held, ZEV_MODE_CHARSET), 0);
    EXPECT_EQ(calls.readRest(held, 4), "held bytes");
    EXPECT_EQ(calls.readAt(held, 5, 100), "bytes");
    calls.release(held);

    FileObject disk = calls.find(ZEV_FIND_CHARSET, "zev437.cst");
    ASSERT_EQ(calls.open(disk, ZEV_MODE_CHARSET), 0);
    EXPECT_EQ(calls.readRest(disk, 64), "on disk");
    calls.release(disk);
}

} // namespace
} // namespace zevimport
