/*
 * Serves a large 8-bit binary PPM picture line by line from disk, for pictures too large to hold.
 * open checks the header and the file size, then picks how many rows fit in band_bytes; file_row
 * keeps one such band in memory and reloads it when a row outside it is asked for. The first
 * column request writes a column-order copy beside the file, built band by band, and later columns
 * are read from that copy. The destructor closes both files and deletes the copy. When turned_ is
 * set, row and column swap the two. On Windows, open reports an error and every line accessor
 * answers null.
 */
#include "picture_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sim {

#ifdef _WIN32
// Pictures read from a file as they are fetched serve PDF drawings: a Linux plothost feature.
std::shared_ptr<PictureFile> PictureFile::open(const std::string& path, std::string& error, size_t) {
    // It always answers null with this reason, so no PictureFile is made on Windows.
    error = path + ": pictures read as they are fetched need the Linux plothost";
    return nullptr;
}
PictureFile::~PictureFile() {}
const uint8_t* PictureFile::row(int32_t) { return nullptr; }
const uint8_t* PictureFile::column(int32_t) { return nullptr; }
const uint8_t* PictureFile::file_row(int32_t) { return nullptr; }
const uint8_t* PictureFile::file_column(int32_t) { return nullptr; }
#else
}  // namespace sim

#include <fcntl.h>
#include <unistd.h>

namespace sim {

std::shared_ptr<PictureFile> PictureFile::open(const std::string& path, std::string& error, size_t band_bytes) {
    std::shared_ptr<PictureFile> p(new PictureFile);
    p->path_ = path;
    p->fd_ = ::open64(path.c_str(), O_RDONLY);
    if (p->fd_ < 0) {
        error = "cannot open " + path;
        return nullptr;
    }
    // The header: "P6", width, height, maximum value, one blank, each field within 64 bytes.
    uint8_t head[64];
    // One read of at most 64 bytes: a header longer than that fails the checks below rather than
    // being read further.
    ssize_t n = ::pread64(p->fd_, head, sizeof head, 0);
    size_t at = 2;
    long fields[3] = {0, 0, 0};
    bool ok = n > 2 && head[0] == 'P' && head[1] == '6';
    // Parses width, height and maximum value in turn. Each field takes 1 to 6 digits; a seventh
    // digit stops the scan and fails the field, which keeps width * height * 3 within int64 below.
    for (int f = 0; f < 3 && ok; ++f) {
        while (at < size_t(n) && std::isspace(head[at])) ++at;
        size_t digits = 0;
        while (at < size_t(n) && std::isdigit(head[at]) && digits < 7) fields[f] = fields[f] * 10 + (head[at++] - '0'), ++digits;
        ok = digits > 0 && digits < 7;
    }
    // The single whitespace after the maximum value ends the header, so pixel data starts at at +
    // 1; only a maximum of 255 is taken, which means 3 bytes per pixel.
    ok = ok && at < size_t(n) && std::isspace(head[at]) && fields[0] > 0 && fields[1] > 0 && fields[2] == 255;
    int64_t size = ok ? ::lseek64(p->fd_, 0, SEEK_END) : 0;
    // A file shorter than the header plus width * height * 3 bytes is refused; trailing bytes
    // beyond that are allowed.
    if (!ok || size < int64_t(at + 1) + int64_t(fields[0]) * fields[1] * 3) {
        error = path + " is not a whole 8-bit PPM picture";
        return nullptr;
    }
    p->width_ = static_cast<int32_t>(fields[0]);
    p->height_ = static_cast<int32_t>(fields[1]);
    p->data_at_ = int64_t(at + 1);
    // Rows per band are band_bytes divided by a row's bytes, kept between 1 and the height; width
    // 1000 (3000 bytes a row) with 3,000,000 band bytes gives 1000 rows, or the height if that is
    // smaller.
    p->band_rows_ = static_cast<int32_t>(std::clamp<size_t>(band_bytes / (size_t(p->width_) * 3), 1, size_t(p->height_)));
    return p;
}

PictureFile::~PictureFile() {
    if (fd_ >= 0) ::close(fd_);
    if (columns_fd_ >= 0) {
        ::close(columns_fd_);
        // The column copy is created only by write_columns, which opens columns_fd_, so it is
        // removed only when this object made it.
        std::remove((path_ + ".columns").c_str());
    }
}

bool PictureFile::read_at(uint8_t* to, size_t n, int64_t at) const {
    while (n > 0) {
        ssize_t got = ::pread64(fd_, to, n, at);
        // An error or an early end of file (got 0) fails the whole read; a short read continues at
        // the advanced offset.
        if (got <= 0) return false;
        to += got, n -= size_t(got), at += got;
    }
    return true;
}

const uint8_t* PictureFile::row(int32_t r) {
    // When turned, row r is file column width_ - 1 - r, and its range is checked against width_,
    // the turned height.
    if (!turned_) return file_row(r);
    return r < 0 || r >= width_ ? nullptr : file_column(width_ - 1 - r);
}

const uint8_t* PictureFile::column(int32_t c) {
    if (!turned_) return file_column(c);
    // When turned, column c is file row c with its pixels reversed into reversed_, which the next
    // call overwrites.
    const uint8_t* line = file_row(c);
    if (!line) return nullptr;
    reversed_.resize(size_t(width_) * 3);
    for (int32_t k = 0; k < width_; ++k) std::copy_n(line + size_t(width_ - 1 - k) * 3, 3, reversed_.data() + size_t(k) * 3);
    return reversed_.data();
}

const uint8_t* PictureFile::file_row(int32_t r) {
    if (r < 0 || r >= height_) return nullptr;
    const size_t row_bytes = size_t(width_) * 3;
    // The band is reloaded only when none is held or r lies outside it.
    if (band_first_ < 0 || r < band_first_ || r >= band_first_ + band_rows_) {
        // The driver fetches rows bottom first: the band ends at the row asked for.
        int32_t first = std::max(0, r - band_rows_ + 1), rows = std::min(band_rows_, height_ - first);
        band_.resize(size_t(rows) * row_bytes);
        // The band is marked empty before reading, so a failed read leaves no band that looks
        // valid.
        band_first_ = -1;
        if (!read_at(band_.data(), band_.size(), data_at_ + int64_t(first) * int64_t(row_bytes))) return nullptr;
        band_first_ = first;
    }
    return band_.data() + size_t(r - band_first_) * row_bytes;
}

// The column-order copy: column c's pixels top first at (c * height) * 3.
bool PictureFile::write_columns() {
    std::string name = path_ + ".columns";
    columns_fd_ = ::open64(name.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (columns_fd_ < 0) return false;
    std::vector<uint8_t> piece;
    // Each column's pixels within the band are gathered into piece and written at that column's
    // offset, so the source file is read once, in row order.
    for (int32_t first = 0; first < height_; first += band_rows_) {
        int32_t rows = std::min(band_rows_, height_ - first);
        // For a last, shorter band, file_row may load a band that starts before first (it ends at
        // the last row and spans band_rows_), which is why the offset below uses first -
        // band_first_.
        if (!file_row(first + rows - 1)) return false;  // loads the band holding first .. first + rows - 1
        piece.resize(size_t(rows) * 3);
        for (int32_t c = 0; c < width_; ++c) {
            const uint8_t* top = band_.data() + size_t(first - band_first_) * width_ * 3;
            for (int32_t k = 0; k < rows; ++k) std::copy_n(top + (size_t(k) * width_ + c) * 3, 3, piece.data() + size_t(k) * 3);
            // Column c's pixels for rows from first on sit at (c * height_ + first) * 3; height
            // 500, c = 2 and first = 100 give byte 3300.
            int64_t at = (int64_t(c) * height_ + first) * 3;
            for (size_t done = 0; done < piece.size();) {
                ssize_t n = ::pwrite64(columns_fd_, piece.data() + done, piece.size() - done, at + int64_t(done));
                if (n <= 0) return false;
                done += size_t(n);
            }
        }
    }
    band_first_ = -1;
    return true;
}

const uint8_t* PictureFile::file_column(int32_t c) {
    // columns_failed_ latches a failed copy, so later column requests answer null at once instead
    // of rewriting the copy.
    if (c < 0 || c >= width_ || columns_failed_) return nullptr;
    if (columns_fd_ < 0 && !write_columns()) {
        columns_failed_ = true;
        return nullptr;
    }
    line_.resize(size_t(height_) * 3);
    // A column is height_ * 3 contiguous bytes in the copy, read into line_, which the next call
    // overwrites.
    int64_t at = int64_t(c) * height_ * 3;
    uint8_t* to = line_.data();
    for (size_t n = line_.size(); n > 0;) {
        ssize_t got = ::pread64(columns_fd_, to, n, at);
        if (got <= 0) return nullptr;
        to += got, n -= size_t(got), at += got;
    }
    return line_.data();
}

#endif

}  // namespace sim
