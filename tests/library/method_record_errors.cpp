// Method records for the compile-fail test (method_record_errors_test.sh): the right ones compile
// into data; WRONG_RECORD, when defined, adds one record that must not compile.
#include <rb_plugin.h>

namespace {

REALstringStruct* Repeat(REALobjectStruct*, REALstringStruct*, long) { return nullptr; }
REALstringStruct* Wide(REALobjectStruct*, REALstringStruct*, unsigned long) { return nullptr; }
unsigned long Unsigned(REALobjectStruct*) { return 0; }
void Rotate(REALgraphicsStruct*, double) {}
void Poke(REALobjectStruct*) {}  // an object of no class the table names
double CelsiusOf(double fahrenheit) { return (fahrenheit - 32) * 5 / 9; }
double Mean(REALobjectStruct*, rb::Array<double>*) { return 0; }
double UntypedMean(REALobjectStruct*, REALarrayStruct*) { return 0; }
REALarrayStruct* UntypedCopy(REALobjectStruct*) { return nullptr; }
void Alone() {}  // no object to be a class method's
void Thirteen(REALobjectStruct*, long, long, long, long, long, long, long, long, long, long, long, long, unsigned long) {}

auto& methods = rb::methodTable<rb::method<&Repeat, "Repeat", "text", "times">(kConsoleRequestA),
                                rb::method<&Rotate, "Rotate", "angle">(), rb::method<&Mean, "Mean", "values">()>;
REALmethodDefinition& celsiusOf = rb::methodRecord<rb::globalMethod<&CelsiusOf, "CelsiusOf", "fahrenheit">()>;

#ifdef WRONG_RECORD
auto& wrong = WRONG_RECORD;
#endif

}  // namespace

REALmethodDefinition* tables[] = {methods, &celsiusOf};
