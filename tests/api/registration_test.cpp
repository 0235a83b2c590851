// The one registration point fills every entry of the core's subsystem table
// but those of what is not built (the restore of Direct3D surfaces), so
// start-up and shut-down reach every subsystem that
// exists.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <set>

#include "api/library_registration.h"
#include "core/system/subsystems.h"

namespace {

using AnyEntry = void (*)();
static_assert(sizeof(SubsystemEntries) % sizeof(AnyEntry) == 0, "the table holds entries only");
constexpr size_t EntryCount = sizeof(SubsystemEntries) / sizeof(AnyEntry);

AnyEntry EntryAt(const SubsystemEntries& table, size_t index) {
    AnyEntry e;
    std::memcpy(&e, reinterpret_cast<const char*>(&table) + index * sizeof(AnyEntry), sizeof e);
    return e;
}

#define KZ_ENTRY_INDEX(member) (offsetof(SubsystemEntries, member) / sizeof(AnyEntry))

TEST(Registration, FillsEveryEntryOfTheSubsystemsThatExist) {
    const std::set<size_t> notBuilt = {
        KZ_ENTRY_INDEX(RestoreAllSurface3D),
    };
    const SubsystemEntries saved = Subsystems;
    Subsystems = AbsentSubsystems;
    RegisterLibrarySubsystems();
    for (size_t i = 0; i < EntryCount; ++i) {
        if (notBuilt.count(i)) continue;  // filled once its subsystem exists
        EXPECT_NE(EntryAt(Subsystems, i), EntryAt(AbsentSubsystems, i)) << "entry " << i << " is still absent";
    }
    // A second registration installs the same entries.
    const SubsystemEntries once = Subsystems;
    RegisterLibrarySubsystems();
    EXPECT_EQ(std::memcmp(&once, &Subsystems, sizeof once), 0);
    Subsystems = saved;
}

}  // namespace
