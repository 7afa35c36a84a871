// Settings by the names the driver's dialogs show (paper=A1, format=qdpx, ...), checked
// against what the model's dialog could produce, and a stored record described in words.
// The names come from the driver's own tables, linked into plothost.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace sim {

// True for paper, length, resolution, format, fill, media, finisher, bin, margin and the
// raw record fields (copies among them); "label" is a plot's, not the record's.
bool is_setting(const std::string& name);

// Applies "NAME=VALUE": a named setting, or a raw record field checked against its range.
// Throws RecordFieldError with the reason; a setting the dialog could not produce but the
// driver still reads (QDPX on this model) is applied and explained in `warnings`.
void setting_assign(uint8_t* record, const std::string& assignment, std::vector<std::string>& warnings);

// The settings in the order that makes them independent of the order typed: a paper
// choice first, so that a length given before it is not reset by it.
std::vector<std::string> settings_in_order(const std::vector<std::string>& assignments);

// "paper=list" and friends: every name the setting takes, one a line.
std::string setting_choices(const std::string& name);

// The paper row the record names, as the dialog lists it (UTF-8, blanks trimmed).
std::string paper_name(const uint8_t* record);

// What in the record the model's dialog could never produce, one reason a line (a raw
// edit can store it; the driver may then drop or change output).
std::vector<std::string> dialog_problems(const uint8_t* record);

// One "field = value" line per field with the value's meaning beside it.
std::string record_show_named(const uint8_t* record);

}  // namespace sim
