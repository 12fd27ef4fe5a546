#pragma once

// WebLimits: what the web service takes in one call, written here once. The
// program cuts what it sends to these figures and the dev gateway enforces
// them, so that what the program sends as fitting is what the service keeps.

namespace WebLimits {

// A form of more fields than this is turned away whole (HTTP 400).
constexpr int MaxFormFields = 256;

// Most bytes an issue report may store: its fields as compact JSON, the
// credentials left out. A longer report is refused, never cut, so that no
// part of what the person wrote is dropped unseen.
constexpr int MaxIssueReportBytes = 64 * 1024;

// What an analytics event that is not an issue report is kept of: some of
// its fields, with keys and values cut. An issue report sent as the event
// "SubmitIssueReport" is kept whole, within the limits above.
constexpr int MaxEventFields = 32;
constexpr int MaxEventKeyChars = 64;
constexpr int MaxEventValueChars = 128;

} // namespace WebLimits
