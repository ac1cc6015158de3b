#pragma once
// A record's line in dig's columns: owner, TTL, CLASS, TYPE and DATA, each
// field starting at dig's tab stop, so that scripts written for dig's output
// (cut -f5, awk -F'\t') read ours the same way.

#include <optional>
#include <string>
#include <vector>

#include "FieldText.h"
#include "IdQuenvar.h"

namespace quenvar {

// What a record's line shows: dig's +nottlid and +noclass leave out the TTL
// and the CLASS column, +multiline breaks long data across lines.
struct TRecordLineForm {
    bool Ttl = true;
    bool Class = true;
    bool Multiline = false;
    TNameForm Names = {};  // the owner and the name fields; empty: as they are
};

// A record's fields as its line shows them; a column left out has none.
struct TRecordFields {
    std::string Owner;
    std::optional<std::string> Ttl;
    std::optional<std::string> Class;
    std::string Type;  // the mnemonic beside typed data, TYPEnnn beside the generic form
    std::string Data;  // with +multiline it may hold line breaks and the continuation lines' tabs
};

TRecordFields RecordFields(const TResultRecord& record, const TRecordLineForm& form = {});

// The columns at which dig starts each field after the owner (and the
// question's class and type): 24, 32, 40, 48 for a full line; a column left
// out moves those after it to the left; with +multiline the TTL, class and
// type share column 24 and the data begin at 32. A field that cannot start at
// its column follows the one before it (DigIndent).
struct TDigColumns {
    std::size_t Ttl = 24;
    std::size_t Class = 32;
    std::size_t Type = 40;
    std::size_t Data = 48;
};
TDigColumns DigColumns(const TRecordLineForm& form);

// Padding from column to target as dig writes it: tabs to the tab stop at or
// before target and spaces from there; when column already is at or past
// target, the field goes one column further, by a space, or by a tab when
// that column is a tab stop. column is moved to where the next field starts.
std::string DigIndent(std::size_t& column, std::size_t target);

// The line with each shown field at its column, as dig writes it.
std::string TabbedRecordLine(const TRecordFields& fields, const TRecordLineForm& form = {});

}  // namespace quenvar
