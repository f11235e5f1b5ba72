// Every overload of the three two-stage array families, each called on an array of its element
// type: the one table of them that the tests of the array paths and of the cells share.
#pragma once

#include "tests/library/library_fixtures.h"

inline constexpr const char* kGetProvider = "RuntimeArrayDirectGetGetProc";
inline constexpr const char* kSetProvider = "RuntimeArrayDirectGetSetProc";
inline constexpr const char* kInsertProvider = "RuntimeArrayDirectGetInsertProc";

struct ArrayOverload {
  const char* name;
  const char* provider;   // the entry asked for the procedure
  const char* procedure;  // the host procedure, as the simulated host names its calls
  sim::ElementType type;
  // Inserts, reads into a local or writes 0 or nil at the index (so that no reference changes hands).
  void (*call)(REALarrayStruct*, long index);
  // Get overloads only: the read into a null out pointer.
  void (*readIntoNull)(REALarrayStruct*, long index);
};

namespace array_overloads {
template <typename T>
void get(REALarrayStruct* a, long i) {
  T v{};
  REALGetArrayValue(a, i, &v);
}
template <typename T>
void getIntoNull(REALarrayStruct* a, long i) {
  REALGetArrayValue(a, i, static_cast<T*>(nullptr));
}
template <typename T>
void set(REALarrayStruct* a, long i) {
  REALSetArrayValue(a, i, T{});
}
template <typename T>
void insert(REALarrayStruct* a, long i) {
  REALInsertArrayValue(a, i, T{});
}
}  // namespace array_overloads

#define RB_GET(T, Type) {"get " #T, kGetProvider, "get procedure", sim::ElementType::Type, \
                         array_overloads::get<T>, array_overloads::getIntoNull<T>}
#define RB_SET(T, Type) {"set " #T, kSetProvider, "set procedure", sim::ElementType::Type, array_overloads::set<T>, nullptr}
#define RB_INSERT(T, Type) \
  {"insert " #T, kInsertProvider, "insert procedure", sim::ElementType::Type, array_overloads::insert<T>, nullptr}
inline const ArrayOverload kArrayOverloads[] = {
    RB_GET(long long, kInt64),
    RB_GET(unsigned long long, kInt64),
    RB_GET(long, kInt32),
    RB_GET(unsigned long, kInt32),
    RB_GET(unsigned char, kBoolean),
    RB_GET(float, kSingle),
    RB_GET(double, kDouble),
    RB_GET(REALstringStruct*, kString),
    RB_GET(REALobjectStruct*, kObject),
    RB_SET(long long, kInt64),
    RB_SET(unsigned long long, kInt64),
    RB_SET(long, kInt32),
    RB_SET(unsigned long, kInt32),
    RB_SET(double, kDouble),
    RB_SET(REALstringStruct*, kString),
    RB_SET(REALobjectStruct*, kObject),
    RB_INSERT(long long, kInt64),
    RB_INSERT(unsigned long long, kInt64),
    RB_INSERT(long, kInt32),
    RB_INSERT(unsigned long, kInt32),
    RB_INSERT(float, kSingle),
    RB_INSERT(double, kDouble),
    RB_INSERT(REALstringStruct*, kString),
    RB_INSERT(REALobjectStruct*, kObject),
};
#undef RB_GET
#undef RB_SET
#undef RB_INSERT
