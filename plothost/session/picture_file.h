// A colour picture too large to hold in memory: a PPM file (P6, 8-bit) whose lines are
// read as the driver fetches them. Rows come from a band of the file held at a time;
// columns (the driver's other fetch order) from a copy of the file in column order,
// written beside it on the first column fetch, one band of rows at a time.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace sim {

class PictureFile {
public:
    // Opens a P6 file with a maximum value of 255; null with `error` when it is not one.
    // At most `band_bytes` of rows are held at a time.
    static std::shared_ptr<PictureFile> open(const std::string& path, std::string& error, size_t band_bytes = size_t(16) << 20);
    ~PictureFile();
    PictureFile(const PictureFile&) = delete;
    PictureFile& operator=(const PictureFile&) = delete;

    // Serves the picture turned a quarter turn counter-clockwise (a page turned to fit the
    // sheet): its rows are the file's columns, last first, its columns the file's rows.
    void turn() { turned_ = true; }
    int32_t width() const { return turned_ ? height_ : width_; }
    int32_t height() const { return turned_ ? width_ : height_; }
    // Row r or column c of the picture served, top (left) first, as R, G, B bytes; null
    // when the file cannot be read.
    const uint8_t* row(int32_t r);
    const uint8_t* column(int32_t c);

private:
    PictureFile() = default;
    const uint8_t* file_row(int32_t r);
    const uint8_t* file_column(int32_t c);
    bool read_at(uint8_t* to, size_t n, int64_t at) const;
    bool write_columns();

    std::string path_;
    int fd_ = -1, columns_fd_ = -1;
    int32_t width_ = 0, height_ = 0;
    int64_t data_at_ = 0;           // where row 0 starts
    std::vector<uint8_t> band_;     // rows band_first_ .. band_first_ + band_rows_ - 1
    int32_t band_first_ = -1, band_rows_ = 0;
    std::vector<uint8_t> line_;     // the last column read
    bool columns_failed_ = false;
    bool turned_ = false;
    std::vector<uint8_t> reversed_;  // a file row, last pixel first (a turned picture's column)
};

}  // namespace sim
