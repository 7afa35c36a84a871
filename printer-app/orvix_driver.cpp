#include "orvix_driver.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "catalog.h"
#include "driver_session.h"
#include "pdf_document.h"
#include "raster_page.h"
#include "socket_device.h"

namespace papp {

pappl_pr_driver_t k_drivers[1] = {{"orvix_4410", "Orvix 4410/4430 Wide Format", "MFG:Orvix;MDL:4410/4430 Wide Format;", nullptr}};

namespace {

// Vendor attributes a job can set; their defaults come from the stored configuration.
constexpr const char* k_language = "orvix-output-language";
constexpr const char* k_fill = "orvix-fill-mode";
constexpr const char* k_folder = "orvix-folder";

// PAPPL 1.3.1 can start a second thread for a job that is still pending when two of its
// job checks meet (a new job arriving as another ends). The first thread prints the job;
// a second one waits until the job has ended and then does nothing: returning false would
// abort a job that printed, and returning at once would end it before it prints.
bool second_thread_for(pappl_job_t* job) {
    static std::mutex lock;
    static std::set<std::pair<int, int>> claimed;  // printer, job: job ids count per printer
    {
        std::lock_guard<std::mutex> hold(lock);
        if (claimed.insert({papplPrinterGetID(papplJobGetPrinter(job)), papplJobGetID(job)}).second) return false;
    }
    papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "Already printing on another thread; waiting for it.");
    while (papplJobGetState(job) < IPP_JSTATE_CANCELED) usleep(100000);
    return true;
}

std::string temp_folder() {
    const char* dir = papplGetTempDir();
    return dir && *dir ? dir : "/tmp";
}

// One IPP job's files: a private folder in PAPPL's temporary folder for the pictures a
// PDF's pages render and the raster pages, and in it the spool file the driver's job is
// written to while it plots (a roll's job can be gigabytes). All of it is removed when the
// job ends, however it ends.
class JobFiles {
public:
    JobFiles() = default;
    JobFiles(const JobFiles&) = delete;
    JobFiles& operator=(const JobFiles&) = delete;
    ~JobFiles() {
        if (spool_) std::fclose(spool_);
        if (folder_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    // "" when the folder and the spool file are made; else why not.
    std::string open(pappl_job_t* job) {
        std::string pattern = temp_folder() + "/job-" + std::to_string(papplPrinterGetID(papplJobGetPrinter(job))) + "-" +
                              std::to_string(papplJobGetID(job)) + "-XXXXXX";
        if (!mkdtemp(pattern.data())) return "cannot make a folder for the job in " + temp_folder() + ": " + std::strerror(errno);
        folder_ = pattern;
        spool_path_ = folder_ + "/job.prn";
        spool_ = std::fopen(spool_path_.c_str(), "wbx");
        if (!spool_) return "cannot write the job's spool file " + spool_path_ + ": " + std::strerror(errno);
        return "";
    }
    const std::string& folder() const { return folder_; }
    const std::string& spool_path() const { return spool_path_; }
    // The driver's job bytes, as they come; false (and the reason kept) when they cannot be kept.
    bool write(const char* bytes, size_t n) {
        if (!spool_ || std::fwrite(bytes, 1, n, spool_) != n) {
            if (error_.empty()) error_ = "cannot write the job's spool file " + spool_path_ + ": " + std::strerror(errno);
            return false;
        }
        return true;
    }
    // Closes the spool file for reading back; "" when every byte is in it.
    std::string finish() {
        if (spool_) {
            const bool ok = std::fflush(spool_) == 0;
            const int code = errno;
            const bool closed = std::fclose(spool_) == 0;
            spool_ = nullptr;
            if ((!ok || !closed) && error_.empty())
                error_ = "cannot write the job's spool file " + spool_path_ + ": " + std::strerror(ok ? errno : code);
        }
        return error_;
    }
    const std::string& error() const { return error_; }

private:
    std::string folder_, spool_path_, error_;
    std::FILE* spool_ = nullptr;
};

// One IPP job's state across the raster callbacks.
struct JobState {
    std::vector<std::string> settings;
    std::string label;
    std::vector<std::string> notes;
    bool turned = false;
    std::unique_ptr<RasterPage> page;
    JobFiles files;          // the jobs of the pages plotted so far, delivered at the end
    uint64_t printed = 0;    // their bytes
    int pages = 0;
};

// A vendor option of the job, or the printer's default for it.
std::string vendor_value(pappl_job_t* job, pappl_pr_options_t* options, const char* name) {
    if (const char* v = cupsGetOption(name, options->num_vendor, options->vendor)) return v;
    ipp_t* attrs = papplPrinterGetDriverAttributes(papplJobGetPrinter(job));
    std::string def = std::string(name) + "-default";
    std::string out;
    if (ipp_attribute_t* a = ippFindAttribute(attrs, def.c_str(), IPP_TAG_ZERO)) out = ippGetString(a, 0, nullptr) ? ippGetString(a, 0, nullptr) : "";
    ippDelete(attrs);
    return out;
}

const Choice* find(const std::vector<Choice>& list, const std::string& keyword) {
    for (const Choice& c : list)
        if (c.keyword == keyword) return &c;
    return nullptr;
}

// Fails the job with a reason and a message the user sees.
bool fail(pappl_job_t* job, pappl_jreason_t reason, const std::string& message) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", message.c_str());
    papplJobSetMessage(job, "%s", message.c_str());
    papplJobSetReasons(job, reason, PAPPL_JREASON_NONE);
    return false;
}

// The driver's settings for the job's IPP options. False (the job failed) when a value
// has no counterpart in the driver.
bool job_settings(pappl_job_t* job, pappl_pr_options_t* options, JobState& s) {
    const Catalog& c = catalog();
    PaperChoice paper = choose_paper(options->media.size_name, options->media.size_width, options->media.size_length);
    if (paper.paper < 0) return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, paper.error);
    const Paper& p = c.papers[static_cast<size_t>(paper.paper)];
    s.settings.push_back("paper=" + p.setting);
    if (p.roll) s.settings.push_back("length=" + std::to_string(paper.length_mm));
    s.turned = p.roll ? paper.length_mm > p.width_mm : p.length_mm > p.width_mm;

    std::string language = vendor_value(job, options, k_language);
    const Choice* lang = find(c.languages, language.empty() ? c.default_language : language);
    if (!lang) return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, "unknown " + std::string(k_language) + " '" + language + "'");
    s.settings.push_back("format=" + lang->setting);
    const bool qdpx = lang->setting == "qdpx";

    int dpi = options->printer_resolution[0];
    if (qdpx && dpi != 400 && dpi != 200) {
        if (papplJobGetAttribute(job, "printer-resolution"))
            return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, "QDPX images are 400 or 200 dpi, not " + std::to_string(dpi));
        s.notes.push_back("QDPX images at 400 dpi, not the default " + std::to_string(dpi));
        dpi = 400;
    }
    s.settings.push_back("resolution=" + std::to_string(dpi));

    if (options->media.type[0]) {
        const Choice* type = find(c.types, options->media.type);
        if (!type) return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, std::string("unknown media-type '") + options->media.type + "'");
        if (qdpx) s.notes.push_back("QDPX jobs of this model name no paper type");
        else s.settings.push_back("media=" + type->setting);
    }
    if (const Choice* fill = find(c.fills, vendor_value(job, options, k_fill))) s.settings.push_back("fill=" + fill->setting);
    std::string folder = vendor_value(job, options, k_folder);
    if (!folder.empty()) {
        const Choice* f = find(c.folders, folder);
        if (!f) return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, "unknown " + std::string(k_folder) + " '" + folder + "'");
        s.settings.push_back("finisher=" + f->setting);
    }
    s.settings.push_back("copies=" + std::to_string(options->copies > 0 ? options->copies : 1));
    s.label = papplJobGetName(job) ? papplJobGetName(job) : "";
    return true;
}

// Plots one drawing; its job joins the IPP job's output. False when the job failed.
bool plot_page(pappl_job_t* job, JobState& s, std::function<drawing::Drawing(const sim::ConfiguredArea&)> make) {
    PlotJob p;
    p.settings = s.settings;
    p.label = s.label;
    p.make_drawing = std::move(make);
    p.canceled = [job] { return papplJobIsCanceled(job); };
    p.sink = [&s](const char* bytes, size_t n) { return s.files.write(bytes, n); };
    PlotResult r = plot_drawing(p);
    for (const std::string& n : r.notes) s.notes.push_back(n);
    if (r.status != PlotResult::CANCELED && !s.files.error().empty())
        return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, s.files.error());
    switch (r.status) {
        case PlotResult::PRINTED: s.printed += r.job_bytes; ++s.pages; return true;
        case PlotResult::CANCELED: return false;
        case PlotResult::BAD_DOCUMENT: return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, r.message);
        case PlotResult::BAD_SETTINGS: return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, r.message);
        case PlotResult::DRIVER_FAILED: return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, "the driver failed: " + r.message);
    }
    return false;
}

// Sends what the job plotted to the printer and waits for its confirmation.
bool deliver(pappl_job_t* job, pappl_device_t* device, JobState& s) {
    if (s.printed == 0) return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, "nothing was plotted");
    const std::string spooled = s.files.finish();
    if (!spooled.empty()) return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, spooled);
    std::string why = deliver_job(job, device, s.files.spool_path());
    if (papplJobIsCanceled(job)) return false;
    if (!why.empty()) return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, "delivery failed: " + why);
    std::string message = "plotted " + std::to_string(s.pages) + (s.pages == 1 ? " page" : " pages");
    for (const std::string& n : s.notes) message += "; " + n;
    papplJobSetMessage(job, "%s", message.c_str());
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "%s (%s bytes delivered)", message.c_str(), std::to_string(s.printed).c_str());
    return true;
}

// application/pdf: each page through the PDF front end, vectors as vectors.
bool print_pdf(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
    if (second_thread_for(job)) return true;
    JobState s;
    if (!job_settings(job, options, s)) return false;
    const char* file = papplJobGetFilename(job);
    if (!file) return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, "the job has no document file");
    const std::string path = file;
    const std::string made = s.files.open(job);
    if (!made.empty()) return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, made);
    // The pictures the reader renders for this job live in its folder: its pages read them
    // while the driver fetches their lines.
    const std::string spool = s.files.folder();
    int pages = 0;
    try {
        pages = pdf_page_count(path, spool);
    } catch (const DocumentError& e) {
        return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, e.what());
    } catch (const std::exception& e) {
        return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, e.what());
    }
    papplJobSetImpressions(job, pages);
    for (int page = 1; page <= pages; ++page) {
        if (!plot_page(job, s, [&](const sim::ConfiguredArea& area) { return pdf_page_drawing(path, page, spool, area); }))
            return false;
        papplJobSetImpressionsCompleted(job, 1);
    }
    return deliver(job, device, s);
}

bool raster_start_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*) {
    if (second_thread_for(job)) return true;
    auto s = std::make_unique<JobState>();
    // PAPPL ends the job without the end-of-job callback when this one fails: nothing of
    // the job may be left behind then.
    if (!job_settings(job, options, *s)) return false;
    const std::string made = s->files.open(job);
    if (!made.empty()) return fail(job, PAPPL_JREASON_ABORTED_BY_SYSTEM, made);
    papplJobSetData(job, s.release());
    return true;
}

bool raster_start_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
    auto* s = static_cast<JobState*>(papplJobGetData(job));
    if (!s) return true;  // a second thread (see second_thread_for)
    const cups_page_header2_t& h = options->header;
    if (h.cupsBitsPerColor != 8 || (h.cupsNumColors != 1 && h.cupsNumColors != 3))
        return fail(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, "raster pages of " + std::to_string(h.cupsBitsPerPixel) + " bits a pixel are not printed");
    std::string error;
    s->page = std::make_unique<RasterPage>(s->files.folder(), h.cupsWidth, h.cupsHeight, static_cast<int>(h.cupsNumColors), s->turned, error);
    if (!error.empty()) {
        s->page.reset();
        return fail(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, error);
    }
    return true;
}

bool raster_write_line(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned y, const unsigned char* line) {
    auto* s = static_cast<JobState*>(papplJobGetData(job));
    if (s && s->page) s->page->put_line(y, line);
    return true;
}

// The page as one image over the whole plot area: the driver scales it.
bool raster_end_page(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned page) {
    auto* s = static_cast<JobState*>(papplJobGetData(job));
    if (!s) return true;  // a second thread (see second_thread_for)
    if (!s->page) return false;
    std::shared_ptr<const sim::Picture> picture = s->page->picture();
    s->page.reset();  // the picture keeps the mapping
    return plot_page(job, *s, [&](const sim::ConfiguredArea& area) {
        drawing::Drawing d;
        d.name = "page " + std::to_string(page);
        drawing::Op op;
        op.kind = drawing::Op::IMAGE;
        op.xy = {0, 0, area.x_in * 25.4, area.y_in * 25.4};
        op.source = d.name;
        op.picture = picture;
        d.ops.push_back(op);
        return d;
    });
}

bool raster_end_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
    std::unique_ptr<JobState> s(static_cast<JobState*>(papplJobGetData(job)));
    papplJobSetData(job, nullptr);
    if (!s) return true;  // a second thread (see second_thread_for)
    if (papplJobIsCanceled(job) || papplJobGetReasons(job) & (PAPPL_JREASON_ABORTED_BY_SYSTEM | PAPPL_JREASON_DOCUMENT_FORMAT_ERROR | PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR))
        return false;
    return deliver(job, device, *s);
}

// A raw-port printer reports nothing of its supplies: one toner whose level is unknown.
void set_supplies(pappl_printer_t* printer) {
    pappl_supply_t supply{};
    supply.color = PAPPL_SUPPLY_COLOR_BLACK;
    std::strncpy(supply.description, "Black Ink", sizeof supply.description - 1);
    supply.is_consumed = true;
    supply.level = -1;  // unknown
    supply.type = PAPPL_SUPPLY_TYPE_INK;
    papplPrinterSetSupplies(printer, 1, &supply);
}

// PAPPL asks for the printer's status before it answers for it: the supplies are set
// there, as a printer has none until it exists.
bool printer_status(pappl_printer_t* printer) {
    set_supplies(printer);
    return true;
}

void identify(pappl_printer_t* printer, pappl_identify_actions_t, const char* message) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO, "Identify-Printer: %s", message ? message : "(no message)");
}

}  // namespace

const char* autoadd_callback(const char*, const char*, const char* device_id, void*) {
    return device_id && std::strstr(device_id, "MFG:Orvix") ? k_drivers[0].name : nullptr;
}

bool driver_callback(pappl_system_t*, const char* driver_name, const char*, const char*, pappl_pr_driver_data_t* d, ipp_t** attrs, void*) {
    if (!driver_name || std::strcmp(driver_name, k_drivers[0].name) != 0) return false;
    const Catalog& c = catalog();
    d->printfile_cb = print_pdf;
    d->rstartjob_cb = raster_start_job;
    d->rstartpage_cb = raster_start_page;
    d->rwriteline_cb = raster_write_line;
    d->rendpage_cb = raster_end_page;
    d->rendjob_cb = raster_end_job;
    d->status_cb = printer_status;
    // The plotter has no panel a raw port reaches: identification is shown in the
    // application's own log, which its web pages show.
    d->identify_cb = identify;
    d->identify_supported = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    d->identify_default = PAPPL_IDENTIFY_ACTIONS_DISPLAY;
    d->format = "application/pdf";
    std::strncpy(d->make_and_model, "Orvix 4410/4430 Wide Format", sizeof d->make_and_model - 1);
    d->ppm = 1;
    d->ppm_color = 1;
    d->kind = static_cast<pappl_kind_t>(PAPPL_KIND_DOCUMENT | PAPPL_KIND_LARGE_FORMAT);
    d->has_supplies = true;
    d->orient_default = IPP_ORIENT_PORTRAIT;
    d->color_supported = static_cast<pappl_color_mode_t>(PAPPL_COLOR_MODE_AUTO | PAPPL_COLOR_MODE_COLOR | PAPPL_COLOR_MODE_MONOCHROME);
    d->color_default = PAPPL_COLOR_MODE_AUTO;
    d->content_default = PAPPL_CONTENT_AUTO;
    d->quality_default = IPP_QUALITY_NORMAL;
    d->scaling_default = PAPPL_SCALING_AUTO;
    // 8-bit lines only: the driver halftones them itself.
    d->raster_types = static_cast<pappl_raster_type_t>(PAPPL_PWG_RASTER_TYPE_SGRAY_8 | PAPPL_PWG_RASTER_TYPE_SRGB_8);
    d->duplex = PAPPL_DUPLEX_NONE;
    d->sides_supported = PAPPL_SIDES_ONE_SIDED;
    d->sides_default = PAPPL_SIDES_ONE_SIDED;
    d->num_resolution = 0;
    for (int dpi : c.resolutions) {
        if (d->num_resolution >= PAPPL_MAX_RESOLUTION) break;
        d->x_resolution[d->num_resolution] = d->y_resolution[d->num_resolution] = dpi;
        ++d->num_resolution;
    }
    d->x_default = d->y_default = c.default_resolution;
    d->left_right = d->bottom_top = 0;  // the driver's own margin applies inside the page
    d->borderless = true;
    d->num_media = 0;
    for (const Paper& p : c.papers)
        if (!p.roll && d->num_media < PAPPL_MAX_MEDIA) d->media[d->num_media++] = p.pwg.c_str();
    d->media[d->num_media++] = c.roll_min.c_str();
    d->media[d->num_media++] = c.roll_max.c_str();
    d->num_source = 1;
    d->source[0] = "main-roll";
    const Paper& def = c.papers[static_cast<size_t>(c.default_paper)];
    pappl_media_col_t m{};
    if (def.roll) {
        pwgFormatSizeName(m.size_name, sizeof m.size_name, "custom", "roll", def.width_mm * 100, c.default_length_mm * 100, "mm");
        m.size_width = def.width_mm * 100;
        m.size_length = c.default_length_mm * 100;
    } else {
        std::strncpy(m.size_name, def.pwg.c_str(), sizeof m.size_name - 1);
        m.size_width = def.width_mm * 100;
        m.size_length = def.length_mm * 100;
    }
    std::strncpy(m.source, "main-roll", sizeof m.source - 1);
    d->num_type = 0;
    for (const Choice& t : c.types)
        if (d->num_type < PAPPL_MAX_TYPE) d->type[d->num_type++] = t.keyword.c_str();
    if (!c.types.empty()) std::strncpy(m.type, c.types[static_cast<size_t>(c.default_type)].keyword.c_str(), sizeof m.type - 1);
    d->media_default = m;
    d->media_ready[0] = m;

    d->num_vendor = 3;
    d->vendor[0] = k_language;
    d->vendor[1] = k_fill;
    d->vendor[2] = k_folder;
    *attrs = ippNew();
    auto keywords = [&](const char* name, const std::vector<Choice>& list, const std::string& def_kw) {
        std::vector<const char*> v;
        for (const Choice& ch : list) v.push_back(ch.keyword.c_str());
        std::string sup = std::string(name) + "-supported", dflt = std::string(name) + "-default";
        ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, sup.c_str(), static_cast<int>(v.size()), nullptr, v.data());
        ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, dflt.c_str(), nullptr, def_kw.c_str());
    };
    keywords(k_language, c.languages, c.default_language);
    keywords(k_fill, c.fills, c.default_fill);
    keywords(k_folder, c.folders, c.default_folder);
    // What IPP Everywhere asks of every printer and PAPPL leaves to its application.
    ippAddBoolean(*attrs, IPP_TAG_PRINTER, "preferred-attributes-supported", 0);  // no Get-Job-Preferred-Attributes
    static const char* const k_intents[] = {"auto", "relative", "perceptual"};
    ippAddStrings(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-supported", 3, nullptr, k_intents);
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "print-rendering-intent-default", nullptr, "auto");
    ippAddString(*attrs, IPP_TAG_PRINTER, IPP_TAG_KEYWORD, "pwg-raster-document-sheet-back", nullptr, "normal");
    return true;
}

}  // namespace papp
