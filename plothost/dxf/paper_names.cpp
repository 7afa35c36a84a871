/*
 * Finds a row of the driver's paper table by a user-typed name. Both sides are folded by dropping
 * all whitespace and lowercasing; table names first lose trailing blanks and go from CP-1252 to
 * UTF-8. An exact match returns at once, even when other names also start with it; otherwise
 * exactly one name beginning with the text must exist. On failure the message lists every name.
 */
#include "paper_names.h"

#include <cctype>
#include <vector>

#include "config/paper_table.h"
#include "primitive_stream.h"
#include "sim/host_sim.h"

namespace dxf {

namespace {

// "A 4" and "a4" both fold to "a4".
std::string folded(const std::string& s) {
    std::string out;
    for (char c : s)
        if (!std::isspace(static_cast<unsigned char>(c))) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trimmed(const char* name) {
    std::string s(name);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return sim::cp1252_to_utf8(s);
}

}  // namespace

int paper_index_by_name(const std::string& name) {
    std::string want = folded(name);
    std::vector<int> starts;
    std::string all;
    // Rows are numbered from 1.
    for (int i = 1; i <= paper_row_count(); ++i) {
        std::string row = trimmed(paper_row(i).name.data());
        all += (i > 1 ? ", " : "") + row;
        std::string have = folded(row);
        if (have == want) return i;
        // An empty name never matches as a beginning.
        if (!want.empty() && have.compare(0, want.size(), want) == 0) starts.push_back(i);
    }
    if (starts.size() == 1) return starts[0];
    throw DxfError("--paper " + name + ": " + (starts.empty() ? "no paper of that name" : "more than one paper starts so") +
                   "; the papers are: " + all);
}

}  // namespace dxf
