// Bytes to arguments: a choice byte per parameter, then the bytes of a value when the choice is
// past the edge values.
#include "testkit/fuzzing/fuzz_bytes.h"

#include <math.h>
#include <string.h>

#include <limits>
#include <string>

#include "testkit/calls/call_notation.h"
#include <rbplugin/testkit/fuzz.h>
#include "testkit/fuzzing/fuzz_caller.h"

namespace sim {
namespace {

// Turns an arbitrary run of bytes into the arguments of one method call, and makes that call. A
// cursor walks the input once, and the parameters draw from it in declared order, so what a byte
// means depends on how many the earlier parameters took. Input that runs out reads as zeros, so
// data of any length gives a full argument list, a missing choice falling on the first edge value.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  uint8_t next() {
    if (left_ == 0) return 0;
    --left_;
    return *data_++;
  }
  uint64_t little(int count) {
    uint64_t value = 0;
    for (int i = 0; i < count; ++i) value |= uint64_t(next()) << (8 * i);
    return value;
  }
  std::string text(size_t length) {
    size_t n = length < left_ ? length : left_;
    std::string out(reinterpret_cast<const char*>(data_), n);
    data_ += n;
    left_ -= n;
    return out;
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

// Keeps a NaN's sign but drops its payload, so differing NaN bit patterns become one value per
// sign.
double plainNaN(double d) { return isnan(d) ? copysign(std::numeric_limits<double>::quiet_NaN(), d) : d; }

Value valueFromBytes(TypeKind type, ByteReader& bytes) {
  switch (type) {
    case TypeKind::String: {
      size_t length = bytes.next();
      // A first byte below 0x80 is the length itself; otherwise its low seven bits are the high
      // part of a 15-bit length: 0x81 0x05 gives 261. text() cuts that to the bytes left.
      if (length & 0x80) length = ((length & 0x7F) << 8) | bytes.next();
      return bytes.text(length);
    }
    case TypeKind::Integer: return int32_t(uint32_t(bytes.little(4)));
    case TypeKind::Int64: return int64_t(bytes.little(8));
    case TypeKind::Color: return Color{uint32_t(bytes.little(4))};
    case TypeKind::Double: {
      uint64_t bits = bytes.little(8);
      double d;
      memcpy(&d, &bits, sizeof d);
      return plainNaN(d);
    }
    case TypeKind::Single: {
      uint32_t bits = uint32_t(bytes.little(4));
      float f;
      memcpy(&f, &bits, sizeof f);
      return float(plainNaN(f));
    }
    case TypeKind::Boolean:
    case TypeKind::Object:
    case TypeKind::Array:
    case TypeKind::None: break;
  }
  return {};
}

}  // namespace

std::vector<Argument> argumentsFromBytes(const Declaration& declaration, const uint8_t* data, size_t size) {
  ByteReader bytes(data, size);
  std::vector<Argument> arguments;
  for (const Parameter& p : declaration.parameters) {
    TypeKind type = typeNamed(p.type);
    const std::vector<Argument>& edges = edgeValues(p.type);
    uint8_t choice = bytes.next();
    bool onlyEdges = type == TypeKind::Boolean || type == TypeKind::Object || type == TypeKind::Array;
    if (edges.empty()) arguments.emplace_back();
    else if (choice < edges.size() || onlyEdges) arguments.push_back(edges[choice % edges.size()]);
    else arguments.push_back({valueFromBytes(type, bytes)});
  }
  return arguments;
}

BytesFuzzer::BytesFuzzer(PluginSession& session, const Method& method)
    : session_(session), method_(method), caller_(std::make_unique<FuzzCaller>(session, settings_)) {}
// Defined where FuzzCaller is complete, as the unique_ptr's deletion needs.
BytesFuzzer::~BytesFuzzer() = default;

std::string BytesFuzzer::call(const uint8_t* data, size_t size, std::string& call) {
  std::vector<Argument> arguments = argumentsFromBytes(method_.declaration, data, size);
  std::string fault = caller_->call(method_, arguments);
  // Written on a fault only; otherwise the string passed in stays as it was.
  if (!fault.empty()) call = callText(session_.host(), method_, arguments);
  return fault;
}

}  // namespace sim
