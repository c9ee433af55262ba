// HostServices from the options and the user's locale: memory, the date pattern and separators,
// messages on stderr, item lists, and the command interface through which the filter has the
// host run its field-selection dialog.
//
// Like FileServicesHost, the slot functions serve the host current on the calling thread: the
// thread's own (HostSettings::threadBound), else the one current for the process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "encoding/codepage.h"
#include "serve/dialog.h"
#include "zev/host_abi.h"

namespace zevimport {

struct HostSettings {
    std::string datePattern = "yyyy-MM-dd";
    char decimalSeparator = '.';
    Utf8Converter messageConverter; // the filter's messages are in code page 437
    // The host serves the calls of the thread it is constructed on, and of no other, and leaves
    // the host current for the process alone: one of several imports at once, one per thread.
    bool threadBound = false;
};

// Runs the dialog for the script at the given path and gives the values the filter reads.
using DialogRunner = std::function<DialogValues(const std::string &scriptPath)>;

// The commands of the dialog, as the filter sends them (CommandPacket.kind, then arguments).
inline constexpr uint16_t commandRunScript = 32769; // kind 2: run the script; result: status pair
inline constexpr uint16_t commandGetValue = 95;     // kind 2: a dialog value; result: its text
inline constexpr uint16_t commandDropValue = 47;    // kind 2: the value is no longer needed

class HostServicesHost {
public:
    HostServicesHost(HostSettings settings, DialogRunner dialog);
    ~HostServicesHost();
    HostServicesHost(const HostServicesHost &) = delete;
    HostServicesHost &operator=(const HostServicesHost &) = delete;

    // ZEV_HOST_SERVICES_SLOTS entries.
    const ZevSlot *slots() const { return slots_; }

    // Every message the filter showed, in UTF-8; each is also handed to onMessage.
    const std::vector<std::string> &messages() const { return messages_; }
    std::function<void(const std::string &)> onMessage;
    // The records (numbers among those delivered, from 1) whose memos the memo file cut short,
    // as the filter reported them behind item 66. Filled on the filter's thread: read it once
    // the pump has stopped.
    const std::vector<std::string> &damagedMemoRecords() const { return damagedMemoRecords_; }
    unsigned dialogRuns() const { return dialogRuns_; }
    // The last status the dialog gave (1 go on, 0 cancelled).
    uint16_t lastDialogStatus() const { return values_.status; }

    // Answers one packet; exposed for tests.
    void runCommand(CommandPacket &packet);

    // The host the slot functions serve on the calling thread (null when there is none).
    static HostServicesHost *current();

private:
    friend struct HostServicesSlots;
    HostSettings settings_;
    DialogRunner dialog_;
    DialogValues values_;
    std::vector<std::string> messages_;
    std::vector<std::string> damagedMemoRecords_;
    unsigned dialogRuns_ = 0;
    ZevSlot slots_[ZEV_HOST_SERVICES_SLOTS]{};
    // Where this host made itself current (the process's or its thread's), and what was current
    // there before: put back when it goes. A thread-bound host is destroyed on its thread.
    HostServicesHost **installedIn_;
    HostServicesHost *previous_;
};

} // namespace zevimport
