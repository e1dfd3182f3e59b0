/*
 * Builds each output line in one reused byte buffer: text goes to Windows-1252, '|', CR and LF
 * become spaces, and characters with no mapping become '?', with the places of the first
 * kPlacesKept of each kind recorded. write joins type and values with '|', ends with CRLF, and
 * throws WriteError on a short write.
 */
#include "linewriter.h"
#include "suite/core/windows1252.h"
#include <QIODevice>
#include <cerrno>

namespace gen {

LineWriter::LineWriter(QIODevice& device) : device_(device) {
    line_.reserve(512);
}

void LineWriter::append(const QString& value, const QString& type, int field) {
    bool separator = false;
    bool unmappable = false;
    const QStringView text(value);
    suite::forEachCharacter(text.utf16(), std::size_t(text.size()), [&](char32_t c) {
        if (c == U'|' || c == U'\r' || c == U'\n') {
            line_.append(' ');
            separator = true;
        } else if (c < 0x80) {
            line_.append(static_cast<char>(c));
        } else if (const char b = suite::toWindows1252(c)) {
            line_.append(b);
        } else {
            line_.append('?');
            unmappable = true;
        }
    });
    // lines_ counts only lines already written, so the line being built is lines_ + 1.
    const int lineNo = lines_ + 1;
    if (separator && ++separators_ <= kPlacesKept)
        separatorPlaces_.append({type, lineNo, field});
    if (unmappable && ++unmappable_ <= kPlacesKept)
        unmappablePlaces_.append({type, lineNo, field});
}

void LineWriter::write(const QString& type, const QString* values, int count) {
    line_.clear();
    append(type, type, 1);
    for (int i = 0; i < count; ++i) {
        line_.append('|');
        append(values[i], type, i + 2);
    }
    line_.append("\r\n", 2);
    errno = 0;
    if (device_.write(line_) != line_.size()) {
        const int err = errno; // before anything else can change it
        throw WriteError(device_.errorString().toStdString(), err);
    }
    // Counters rise only after the whole line reached the device.
    ++lines_;
    ++perType_[type];
}

} // namespace gen
