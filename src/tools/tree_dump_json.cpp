#include <charconv>
#include <cmath>
#include <cstring>

#include "base/io.h"
#include "bstar/run.h"
#include "tools/tools.h"

namespace {

constexpr const char* JSON_FILE = "tree.json";
// One node's fields: keys, numbers and two strings of at most 91 characters, each of which
// escapes to at most six characters a byte.
constexpr int JSON_NODE_BUFFER = 1024;

// Text assembled left to right in a fixed buffer; what does not fit is cut (it never happens
// for one node, whose strings are bounded by the node record).
struct JsonText {
  char text[JSON_NODE_BUFFER];
  int length = 0;

  void Raw(const char* s) {
    for (; *s && length < JSON_NODE_BUFFER - 1; ++s) text[length++] = *s;
    text[length] = 0;
  }
  // A key (with its comma and colon) and a whole number.
  void Number(const char* key, long long v) {
    char digits[24];
    std::snprintf(digits, sizeof digits, "%lld", v);
    Raw(key);
    Raw(digits);
  }
  // The shortest text that reads back as the same double; null for a value JSON cannot hold.
  void Double(double v) {
    if (!std::isfinite(v)) {
      Raw("null");
      return;
    }
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits - 1, v).ptr;
    *end = 0;
    Raw(digits);
  }
  // A quoted string from a fixed char array that may lack its NUL; control characters, quotes,
  // backslashes and bytes beyond ASCII are escaped, so the output is plain ASCII.
  void String(const char* s, size_t capacity) {
    Raw("\"");
    const size_t n = strnlen(s, capacity);
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      char escaped[8];
      if (c == '"' || c == '\\') {
        escaped[0] = '\\';
        escaped[1] = char(c);
        escaped[2] = 0;
      } else if (c < 0x20 || c >= 0x7f) {
        std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      } else {
        escaped[0] = char(c);
        escaped[1] = 0;
      }
      Raw(escaped);
    }
    Raw("\"");
  }
};

// The fields of one node, up to the opening bracket of its children.
void WriteNodeHead(FILE* out, const BStarNode* n) {
  JsonText t;
  t.Raw("\n{\"move\":");
  t.String(n->MoveText, sizeof n->MoveText);
  t.Raw(n->Side == WHITE ? ",\"side\":\"w\"" : ",\"side\":\"b\"");
  t.Number(",\"real\":", n->Real);
  t.Number(",\"opt\":", n->Opt);
  t.Number(",\"pess\":", n->Pess);
  t.Raw(",\"prb\":");
  t.Double(n->Prb);
  t.Number(",\"size\":", n->SubtreeSize);
  t.Number(",\"legal\":", n->Children);
  t.Number(",\"probe\":", n->ProbeReal);
  t.Number(",\"probeNodes\":", n->ProbeNodes);
  t.Raw(n->SubtreeSize > 0 ? ",\"expanded\":true" : ",\"expanded\":false");
  t.Raw(",\"fen\":");
  t.String(n->Fen, sizeof n->Fen);
  t.Raw(",\"children\":[");
  std::fwrite(t.text, 1, size_t(t.length), out);
}

}  // namespace

bool WriteTreeJson(FILE* out, const BStarNode* root) {
  // The header: the root position, the selected move and the principal variation by Real,
  // the line the info lines report.
  JsonText head;
  head.Raw("{\"fen\":");
  head.String(root->Fen, sizeof root->Fen);
  if (Chess960()) head.Raw(",\"chess960\":true");  // the FENs' castling fields and moves are Chess960's
  head.Raw(",\"selected\":");
  const BStarNode* best = BestByReal(root);
  if (best) head.String(best->MoveText, sizeof best->MoveText);
  else head.Raw("null");
  std::fwrite(head.text, 1, size_t(head.length), out);
  std::fputs(",\"pv\":[", out);
  for (const BStarNode* n = best; n; n = BestByReal(n)) {
    JsonText move;
    if (n != best) move.Raw(",");
    move.String(n->MoveText, sizeof n->MoveText);
    std::fwrite(move.text, 1, size_t(move.length), out);
  }
  std::fputs("],\"root\":", out);

  // Every node in preorder, children in list order. The walk follows the tree's own links
  // (first child, next sibling, parent), so it needs no stack however deep the tree is.
  long count = 0;
  const BStarNode* n = root;
  for (;;) {
    WriteNodeHead(out, n);
    ++count;
    if (n->FirstChild) {
      n = n->FirstChild;
      continue;
    }
    std::fputs("]}", out);
    while (n != root && !n->Next) {
      n = n->Parent;
      std::fputs("]}", out);
    }
    if (n == root) break;
    std::fputc(',', out);
    n = n->Next;
  }
  std::fprintf(out, ",\n\"nodeCount\":%ld}\n", count);
  return std::ferror(out) == 0;
}

bool DumpTreeJson(const BStarNode* root) {
  if (!root) {
    Print("info string no search tree: %s not written\n", JSON_FILE);
    return true;
  }
  ToolOutput out;
  if (!out.OpenWhole(JSON_FILE, false)) return false;
  WriteTreeJson(out.file, root);
  out.Check();
  return out.Close();
}
