#pragma once
// Absent<Result>: the implementation an entry of a function table holds while
// the subsystem behind it is not there. It does nothing and gives Result (a
// null pointer for pointer results). A table is filled with these where it is
// defined, so every call site calls its entry plainly and the result of an
// absent step is stated once:
//     constexpr MyEntries kAbsent = {.Start = Absent<0>{}, .Find = Absent<-1>{}};
// Absent<R> converts to a function pointer of any signature.
#include <type_traits>

template <class R, class... Args>
using EntryFunction = R (*)(Args...);

template <int Result>
struct Absent {
    template <class R, class... Args>
    constexpr operator EntryFunction<R, Args...>() const {
        return [](Args...) -> R {
            if constexpr (std::is_pointer_v<R>) {
                static_assert(Result == 0, "an absent pointer entry gives null");
                return nullptr;
            } else if constexpr (!std::is_void_v<R>) {
                return static_cast<R>(Result);
            }
        };
    }
};
