/*
 * Checks the directory lookup against a hand-written id list kept apart from the table under test.
 * The groups are expanded into one set, then ids from -5 to 1000 and a few far-off ones are asked
 * for. A listed id may still answer null, and such ids are printed and recorded rather than
 * failed. An id outside the list must answer null.
 */
#include "driver/resources/directory_a/directory_a.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

namespace {

// The directory's ids written as id groups ("11-25, 27") the way they are
// catalogued, expanded independently of the directory's own table.
const char* const kIdGroups[] = {
    "0",
    "11-25, 27, 28, 30, 31, 34",
    "51-65, 67, 68, 70, 71, 74",
    "111-125, 127, 128, 130, 131, 134",
    "411-425, 427, 428, 430, 431, 434",
    "200",
    "201",
    "202-205",
    "210, 211, 214, 220, 222, 230, 231, 234, 235, 237, 240-242, 260-262, 264, 270, "
    "272-274, 280-284, 287, 290-293",
    "701-704",
    "911-925, 927, 928, 930, 931, 934",
    "980",
    "990",
};

// Splits at commas, then at the first dash: "240-242" gives 240, 241 and 242, while "27" gives lo
// = hi = 27. atoi skips the blank after a comma. A negative id cannot be written, as its sign
// would be taken for the range dash.
std::set<int> expand(const char* groups) {
    std::set<int> ids;
    std::stringstream in(groups);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto dash = item.find('-');
        const int lo = std::atoi(item.substr(0, dash).c_str());
        const int hi = dash == std::string::npos ? lo : std::atoi(item.substr(dash + 1).c_str());
        for (int id = lo; id <= hi; ++id) ids.insert(id);
    }
    return ids;
}

TEST(DirectoryA, ExactlyTheCataloguedIdsAreListed) {
    std::set<int> expected;
    for (const char* g : kIdGroups) {
        for (int id : expand(g)) EXPECT_TRUE(expected.insert(id).second) << "repeated id " << id;
    }
    // Stops the test if the groups themselves are miscounted: 1 + 5 * 20 + 6 + 31 + 4 + 2.
    ASSERT_EQ(expected.size(), 144u);
    EXPECT_EQ(inkdrv::resource_entry_count(), 144u);

    std::string absent;
    int present = 0;
    for (int id = -5; id <= 1000; ++id) {
        const bool listed = expected.count(id) != 0;
        EXPECT_EQ(inkdrv::resource_id_listed(id), listed) << "id " << id;
        if (!listed) {
            EXPECT_EQ(get_resource(id), nullptr) << "id " << id;
        } else if (get_resource(id) == nullptr) {
            absent += " " + std::to_string(id);
        } else {
            ++present;
        }
    }
    for (int id : {1001, 20000, 27000, -1, 0x7FFFFFFF, -0x7FFFFFFF - 1}) {
        EXPECT_FALSE(inkdrv::resource_id_listed(id));
        EXPECT_EQ(get_resource(id), nullptr);
    }
    // The ids whose tables are not built in yet (they answer null).
    RecordProperty("ids_without_table", absent);
    std::printf("directory A: %d ids with a table; without a table:%s\n", present,
                absent.c_str());
}

}  // namespace
