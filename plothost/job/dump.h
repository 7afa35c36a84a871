// A readable listing of a printer job of either language.
#pragma once
#include <functional>
#include <string>

#include "job_reader.h"

namespace job {


std::string dump_job(const std::string& bytes);
// The same for a job already read; a truncated job ends with one line at its offset.
std::string dump_job(const std::string& bytes, const Job& job);

// The same listing as a stream: `emit` is given the text in pieces as the items are read,
// and the result tells how the job ended.
struct DumpResult {
    Language language = Language::UNKNOWN;
    bool truncated = false;
    uint64_t truncated_at = 0;
    std::string truncation;
    std::string problem;  // how the job fails to end as a job ends (job_reader.h), or ""
};
DumpResult dump_job(ByteSource& source, const std::function<void(const std::string&)>& emit, const ProgressFn& progress = {});

}  // namespace job
