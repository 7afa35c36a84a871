/*
 * Splits a file of several printer jobs into byte ranges by reading it once into items and noting
 * where each later job starts; each range runs from one start to the next, the last to the file's
 * end.
 */
#include "job_split.h"

#include "job_reader.h"

namespace job {

std::vector<std::pair<size_t, size_t>> split_jobs(const std::string& bytes) {
    std::vector<size_t> starts = {0};
    Job j = read_job(bytes);
    if (j.language == Language::QDPX) {
        // The job record (9B 5E) opens and closes a job: two in a row are a boundary.
        bool last_was_job_record = false;
        for (const Item& it : j.items) {
            bool job_record = it.kind == Item::QDPX && it.opcode == 0x9B && it.sub == 0x5E;
            // Only a job record directly after another marks a start; the flag is then cleared so
            // a third in a row is not also one.
            if (job_record && last_was_job_record) starts.push_back(it.offset), last_was_job_record = false;
            else last_was_job_record = job_record;
        }
    } else if (j.language == Language::HPGL) {
        static const std::string k_start = "\x1b%-12345X@PJL";
        for (const Item& it : j.items)
            if (it.offset > 0 && bytes.compare(it.offset, k_start.size(), k_start) == 0) starts.push_back(it.offset);
    }
    std::vector<std::pair<size_t, size_t>> jobs;
    for (size_t k = 0; k < starts.size(); ++k) jobs.push_back({starts[k], k + 1 < starts.size() ? starts[k + 1] : bytes.size()});
    return jobs;
}

}  // namespace job
