// The dialog-script language, read in one place for its two players: the headless dialogs
// on Linux (script.cpp) and the real dialogs of the DLL worked by window messages on
// Windows (plothost/session/dialog/dialog_user_win32.cpp). Both record the same error texts, built
// here, so one script gives one transcript on both.
#pragma once
#include <string>
#include <vector>

namespace dialog_script {

enum class Verb { CLICK, SELECT, TYPE, FOCUS, ENABLE, SCROLL, DRAG, POKE, ESCAPE, ENTER, CLOSE, SNAPSHOT, END, ANSWER };
enum class Scroll { UP, DOWN, PAGEUP, PAGEDOWN, TOP, BOTTOM, THUMB };

struct Action {
    Verb verb = Verb::CLICK;
    std::string line;     // as written, for messages
    std::string word;     // the verb as written
    std::string id_text;  // the control id as written
    int id = 0;           // the control (click, select, type, focus, enable, scroll)
    std::string item;     // select: the list position as written
    std::string text;     // type: the text (UTF-8); snapshot: the tag
    Scroll scroll = Scroll::UP;
    int point = 0;        // drag, poke: the curve point
    int row = 0;          // drag: the row it goes to
    int dx = 0, dy = 0;   // poke: the offset from the point
    int result = 0;       // end: the dialog result
    std::string answer;   // answer: IDOK, IDCANCEL, IDYES or IDNO
};

// The script's action lines: blanks trimmed, empty lines and # comments left out.
std::vector<std::string> script_lines(const std::string& script);

// Reads one action line; false with the message to record when no player could do it.
bool parse_action(const std::string& line, Action& out, std::string& error);

// Reads a whole script; the first line that cannot be read, as "line N: message", or "".
std::string check_script(const std::string& script);

bool parse_int(const std::string& s, int& v);

// What the players record when the dialog cannot do an action.
std::string no_such_control(const Action& a, const std::string& dialog);
std::string control_disabled(const Action& a);
std::string not_a(const Action& a, const char* kind);  // "click 501: not a button"

}  // namespace dialog_script
