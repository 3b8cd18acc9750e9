/*
 * Turns a check report, or the error that kept a folder from being checked, into JSON text
 * indented by two blanks. The default json object sorts its keys, so the output order does not
 * follow the order of assignment.
 */
#include "kit/report_json.h"

#include "kit/json_text.h"

#include <nlohmann/json.hpp>

namespace kit::checks {

using nlohmann::json;

std::string reportJson(std::string_view folder, const Report& report) {
    json object;
    object["folder"] = jsonText(folder);
    // Made an array explicitly, because a default json value would print as null, not [], when the
    // list is empty.
    json files = json::array();
    for (const std::string& file : report.filesRead)
        files.push_back(jsonText(file));
    object["files"] = files;
    json checks = json::array();
    for (const CheckRun& run : report.checks) {
        json check = {{"id", jsonText(run.id)}, {"ran", run.ran}};
        // The key is present either way: null for a check that ran, the reason for one that did
        // not.
        check["skipped_because"] = run.ran ? json(nullptr) : json(jsonText(run.skippedBecause));
        checks.push_back(check);
    }
    object["checks"] = checks;
    json findings = json::array();
    for (const Finding& finding : report.findings)
        findings.push_back({{"file", jsonText(finding.file)},
                            {"line", finding.line},
                            {"severity", std::string(severityWord(finding.severity))},
                            {"message", jsonText(finding.message)},
                            {"id", jsonText(finding.id)}});
    object["findings"] = findings;
    object["errors"] = report.count(Severity::Error);
    object["warnings"] = report.count(Severity::Warning);
    return object.dump(2);
}

std::string folderErrorJson(std::string_view folder, std::string_view error) {
    return json{{"folder", jsonText(folder)}, {"error", jsonText(error)}}.dump(2);
}

} // namespace kit::checks
