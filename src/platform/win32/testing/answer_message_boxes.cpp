// Runs a GUI program as a person would: every message box it shows is read
// and answered with OK, so a program without a console can be tested for
// its messages. Prints one line per box, "box: CAPTION: TEXT", then the
// program's exit code as "exit: N".
//
//   answer_message_boxes.exe "COMMAND LINE"
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

constexpr DWORD kPatienceMilliseconds = 60000;

struct Search {
    DWORD processId;
    std::set<HWND>* answered;
};

std::string windowText(HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

std::string className(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// The box's message is the text of its static controls (its icon has none).
BOOL CALLBACK collectStaticText(HWND child, LPARAM lParam) {
    auto& text = *reinterpret_cast<std::string*>(lParam);
    if (_stricmp(className(child).c_str(), "Static") == 0) {
        const std::string part = windowText(child);
        if (!part.empty())
            text += text.empty() ? part : "\n" + part;
    }
    return TRUE;
}

// A dialog box of the program that is on the screen: read it, press OK.
BOOL CALLBACK answerBox(HWND window, LPARAM lParam) {
    const auto& search = *reinterpret_cast<Search*>(lParam);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId || !IsWindowVisible(window) || className(window) != "#32770" ||
        search.answered->count(window) != 0)
        return TRUE;
    std::string text;
    EnumChildWindows(window, collectStaticText, reinterpret_cast<LPARAM>(&text));
    std::printf("box: %s: %s\n", windowText(window).c_str(), text.c_str());
    std::fflush(stdout);
    search.answered->insert(window);
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(window, IDOK)));
    return TRUE;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: answer_message_boxes \"COMMAND LINE\"\n");
        return 2;
    }
    std::string commandLine = argv[1];
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process)) {
        std::fprintf(stderr, "cannot start %s: error %lu\n", argv[1], GetLastError());
        return 2;
    }
    std::set<HWND> answered;
    Search search{process.dwProcessId, &answered};
    const DWORD started = GetTickCount();
    while (WaitForSingleObject(process.hProcess, 20) == WAIT_TIMEOUT) {
        EnumWindows(answerBox, reinterpret_cast<LPARAM>(&search));
        if (GetTickCount() - started > kPatienceMilliseconds) {
            std::printf("timeout: the program did not end\n");
            TerminateProcess(process.hProcess, 1);
            return 1;
        }
    }
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    std::printf("exit: %lu\n", code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return 0;
}
