#include "junit_report.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "testkit/supervision/supervisor.h"

namespace {

// The length of the well-formed UTF-8 sequence of a character XML allows at `at`, or 0.
size_t xmlCharacterLength(std::string_view text, size_t at) {
  // Past the end this gives 0, which is no continuation byte, so a sequence cut short by the end
  // of the text is refused without reading beyond it.
  auto byte = [&](size_t i) { return i < text.size() ? (unsigned char)text[i] : 0u; };
  unsigned lead = byte(at);
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4) return 0;
  // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For E2 82 AC the code grows from 0x2 to 0x82 to 0x20AC.
  uint32_t code = lead & (0x3F >> (length - 1));
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(at + i) & 0x3F);
  }
  // Indexed by length, the smallest code that needs that many bytes. It refuses overlong forms: E0
  // 80 80 decodes to 0, below 0x800.
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool allowed = code >= kSmallest[length] && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
                 code != 0xFFFE && code != 0xFFFF && !(code >= 0x80 && code <= 0x9F);
  return allowed ? length : 0;
}

}  // namespace

// A case's time runs from its start to the next case's, or to the end.
void Journal::startCase(const std::string& name) {
  double now = sim::monotonicSeconds();
  if (!cases_.empty()) cases_.back().seconds = now - started_;
  started_ = now;
  cases_.emplace_back().name = name;
}

void Journal::fault(const std::string& line) {
  if (!cases_.empty()) cases_.back().faults.push_back(line);
}

void Journal::note(const std::string& line) {
  if (!cases_.empty()) cases_.back().notes.push_back(line);
}

std::vector<ReportCase> Journal::read() const {
  std::vector<ReportCase> cases = cases_;
  if (!cases.empty()) cases.back().seconds = sim::monotonicSeconds() - started_;
  return cases;
}

namespace {

// A new file in the directory of `path`, open for writing; its name in `made`.
FILE* fileBeside(const std::string& path, std::string& made) {
  made = path + ".XXXXXX";
  int fd = mkstemp(made.data());
  if (fd < 0) return nullptr;
  mode_t mask = umask(0);  // the mode a file made by fopen would have
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  FILE* file = fdopen(fd, "w");
  if (file == nullptr) {
    close(fd);
    unlink(made.c_str());
  }
  return file;
}

}  // namespace

bool canWriteBeside(const std::string& path) {
  std::string made;
  FILE* file = fileBeside(path, made);
  if (file == nullptr) return false;
  fclose(file);
  unlink(made.c_str());
  return true;
}

bool writeJunitFile(const std::string& path, const std::string& suiteName, const std::vector<ReportCase>& cases) {
  std::string made;
  FILE* file = fileBeside(path, made);
  if (file == nullptr) return false;
  bool written = writeJunit(file, suiteName, cases);
  if (fclose(file) != 0 || !written || rename(made.c_str(), path.c_str()) != 0) {
    unlink(made.c_str());
    return false;
  }
  return true;
}

std::string xmlEscaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t length = xmlCharacterLength(text, i);
    if (length == 0) {
      char escape[8];
      snprintf(escape, sizeof escape, "\\x%02X", (unsigned char)text[i]);
      out += escape;
      // Only one byte is escaped before trying again, so a valid character right after a bad byte
      // is still kept.
      ++i;
      continue;
    }
    switch (text[i]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      // Kept as characters, not turned into spaces as an attribute value's line breaks would be.
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '\t': out += "&#9;"; break;
      default: out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

bool writeJunit(FILE* out, const std::string& suiteName, const std::vector<ReportCase>& cases) {
  size_t failures = 0;
  double seconds = 0;
  for (const ReportCase& c : cases) {
    // Counts cases with faults, not faults: a case with three faults is one failure.
    failures += !c.faults.empty();
    seconds += c.seconds;
  }
  std::string suite = xmlEscaped(suiteName);
  fprintf(out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  fprintf(out, "<testsuites tests=\"%zu\" failures=\"%zu\" errors=\"0\" time=\"%.3f\">\n", cases.size(), failures, seconds);
  fprintf(out, "  <testsuite name=\"%s\" tests=\"%zu\" failures=\"%zu\" errors=\"0\" skipped=\"0\" time=\"%.3f\">\n",
          suite.c_str(), cases.size(), failures, seconds);
  for (const ReportCase& c : cases) {
    fprintf(out, "    <testcase classname=\"%s\" name=\"%s\" time=\"%.3f\"", suite.c_str(), xmlEscaped(c.name).c_str(), c.seconds);
    if (c.faults.empty() && c.notes.empty()) {
      fprintf(out, "/>\n");
      continue;
    }
    fprintf(out, ">\n");
    if (!c.faults.empty()) {
      std::string body;
      for (const std::string& f : c.faults) body += "fault: " + f + "\n";
      // The message attribute carries the first fault only; the element's body lists them all.
      fprintf(out, "      <failure type=\"fault\" message=\"%s\">%s</failure>\n", xmlEscaped(c.faults[0]).c_str(),
              xmlEscaped(body).c_str());
    }
    if (!c.notes.empty()) {
      std::string body;
      for (const std::string& n : c.notes) body += "note: " + n + "\n";
      fprintf(out, "      <system-out>%s</system-out>\n", xmlEscaped(body).c_str());
    }
    fprintf(out, "    </testcase>\n");
  }
  fprintf(out, "  </testsuite>\n</testsuites>\n");
  // Flushing brings out errors on text still buffered, and ferror reports those from earlier
  // writes.
  return fflush(out) == 0 && !ferror(out);
}
