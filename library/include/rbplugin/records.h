// Definition records: the memory format in which the host reads, in place, what the library adds.
// Word positions and strides are the host's; the static_asserts below pin every one the library uses.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <rbplugin/contract.h>

// The address of a library function the host calls for a method; its real signature is the method's.
typedef void (*REALproc)();

// Property entry: 10 words; the library touches only the flags word.
struct REALpropertyDefinition {
  uint32_t hostWords0to2[3]{};
  uint32_t flags{};
  uint32_t hostWords4to9[6]{};
};
static_assert(sizeof(REALpropertyDefinition) == 40);
static_assert(offsetof(REALpropertyDefinition, flags) == 12);

// Method record: 4 words; method tables are arrays of these.
struct REALmethodDefinition {
  REALproc function{};
  uint32_t reserved{};
  const char* declaration{};  // e.g. "Name(a as integer, b as string)"
  uint32_t flags{};
};
static_assert(sizeof(REALmethodDefinition) == 16);
static_assert(offsetof(REALmethodDefinition, function) == 0);
static_assert(offsetof(REALmethodDefinition, reserved) == 4);
static_assert(offsetof(REALmethodDefinition, declaration) == 8);
static_assert(offsetof(REALmethodDefinition, flags) == 12);

// Class record: 25 words. A table with a null pointer or a count of zero or less is empty.
struct REALclassDefinition {
  uint32_t interfaceVersion{};
  const char* className{};
  uint32_t reserved2{};
  uint32_t instanceDataSize{};
  uint32_t reserved4to6[3]{};
  REALpropertyDefinition* propertyEntries{};
  int32_t propertyCount{};
  REALmethodDefinition* methodEntries{};
  int32_t methodCount{};
  uint32_t reserved11to19[9]{};
  uint32_t classFlags{};
  REALpropertyDefinition* secondPropertyEntries{};
  int32_t secondPropertyCount{};
  REALmethodDefinition* secondMethodEntries{};
  int32_t secondMethodCount{};
};
static_assert(sizeof(REALclassDefinition) == 100);
static_assert(offsetof(REALclassDefinition, interfaceVersion) == 0);
static_assert(offsetof(REALclassDefinition, className) == 4);
static_assert(offsetof(REALclassDefinition, reserved2) == 8);
static_assert(offsetof(REALclassDefinition, instanceDataSize) == 12);
static_assert(offsetof(REALclassDefinition, reserved4to6) == 16);
static_assert(offsetof(REALclassDefinition, propertyEntries) == 28);
static_assert(offsetof(REALclassDefinition, propertyCount) == 32);
static_assert(offsetof(REALclassDefinition, methodEntries) == 36);
static_assert(offsetof(REALclassDefinition, methodCount) == 40);
static_assert(offsetof(REALclassDefinition, reserved11to19) == 44);
static_assert(offsetof(REALclassDefinition, classFlags) == 80);
static_assert(offsetof(REALclassDefinition, secondPropertyEntries) == 84);
static_assert(offsetof(REALclassDefinition, secondPropertyCount) == 88);
static_assert(offsetof(REALclassDefinition, secondMethodEntries) == 92);
static_assert(offsetof(REALclassDefinition, secondMethodCount) == 96);

// Control record: the library reads only word 2; the rest is the host's and follows it.
struct REALcontrol {
  uint32_t hostWords0to1[2]{};
  uint32_t instanceDataSize{};
};
static_assert(offsetof(REALcontrol, instanceDataSize) == 8);

// Module record: the host's layout; the library passes it on unread.
struct REALmoduleDefinition;
