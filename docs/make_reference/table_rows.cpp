// The wrapper tables compiled with their row macros defined to make reference rows: one
// definition per kind of row, so a row of a new kind does not compile until it has one here, and
// a kind whose columns change has its one definition to follow.
#include "table_rows.h"

#include <rbplugin/wrappers.h>

#include <type_traits>

namespace {

// What a wrapper gives back while the host lacks its entry, told by its result type.
template <class Result>
std::string whileLacking(const std::string& unresolved) {
  if constexpr (std::is_void_v<Result>) return "no effect";
  if (unresolved == "0" && std::is_pointer_v<Result>) return "null";
  if (unresolved == "0" && std::is_same_v<Result, RBBooleanResult>) return "false (0)";
  return unresolved;
}

// The table's name as included, whatever prefix the compiler gives the path.
std::string tableName(const std::string& path) { return path.substr(path.rfind("rbplugin/")); }

}  // namespace

#define RB_ROW(Operation, Params, Result, Entry, WhileLacking, Note) \
  {tableName(__FILE__), __LINE__, #Operation #Params, #Result, Entry, WhileLacking, Note},
#define RB_WRAPPER(Operation, Result, Params, EntryName, Unresolved) \
  RB_ROW(Operation, Params, Result, "\"" EntryName "\"", whileLacking<Result>(#Unresolved), "")
#define RB_WIDENED(Operation, Result, Params, Words, EntryName, Unresolved) \
  RB_ROW(Operation, Params, Result, "\"" EntryName "\"", whileLacking<Result>(#Unresolved), "")
#define RB_LOW_BYTE(Operation, Params, Words, EntryName) \
  RB_ROW(Operation, Params, RBBooleanResult, "\"" EntryName "\"", "false (0)", "")
#define RB_LOW_BYTE_WIDENED(Operation, Params, Words, EntryName) \
  RB_ROW(Operation, Params, RBBooleanResult, "\"" EntryName "\"", "false (0)", "the byte argument as a zero-extended word")
#define RB_BY_HAND(Operation, Result, Params, EntryName) RB_WRAPPER(Operation, Result, Params, EntryName, 0)
#define RB_ARRAY_INSERT(Value)                                                                                      \
  RB_ROW(REALInsertArrayValue, (REALarrayStruct*, long, Value), void, "the insert procedure's provider", "no effect", \
         "")
#define RB_ARRAY_GET(Value, Fallback, Store, InPlace)                                                                  \
  RB_ROW(REALGetArrayValue, (REALarrayStruct*, long, Value*), void, "the get procedure's provider",                    \
         "the elements, through `" #Fallback "`", "")
#define RB_ARRAY_SET(Value, Fallback, ValueWords, InPlace)                                                             \
  RB_ROW(REALSetArrayValue, (REALarrayStruct*, long, Value), void, "the set procedure's provider",                     \
         "the elements, through `" #Fallback "`", "")

std::vector<TableRow> tableRows() {
  return {
#include <rbplugin/wrapper_tables.h>
  };
}
