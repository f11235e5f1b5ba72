// The fallback providers of the array get and set families: each ignores the array and returns
// its one accessor, which reaches the host array's element vector directly, without checks.
#pragma once

#include "host/contract.h"

namespace rb {
using ArrayProvider = void* (*)(REALarrayStruct* array);
}

void* FallbackGetGetProcInt64(REALarrayStruct*);
void* FallbackGetGetProcInt32(REALarrayStruct*);
void* FallbackGetGetProcBoolean(REALarrayStruct*);
void* FallbackGetGetProcSingle(REALarrayStruct*);
void* FallbackGetGetProcDouble(REALarrayStruct*);
void* FallbackGetGetProcString(REALarrayStruct*);
void* FallbackGetGetProcObject(REALarrayStruct*);
void* FallbackGetSetProcInt64(REALarrayStruct*);
void* FallbackGetSetProcInt32(REALarrayStruct*);
void* FallbackGetSetProcDouble(REALarrayStruct*);
void* FallbackGetSetProcString(REALarrayStruct*);
void* FallbackGetSetProcObject(REALarrayStruct*);
