// Delivers a console close (log-off, shut-down) event to a running program the way Windows does when its
// console window is closed: a thread started in that process at kernel32's CtrlRoutine
// with CTRL_CLOSE_EVENT, and the process ended once that thread (the program's handlers)
// has returned. Wine's windowed console ends its programs without any event when its
// window closes, so the end-to-end test uses this to close "as Windows would".
// Usage: glimmerholt_close_event.exe PROGRAM-NAME close|logoff|shutdown
// Prints "handler returned after N ms" and, once the process has ended, "the process is gone".
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

namespace {

DWORD find_process(const char* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    wchar_t wide_name[MAX_PATH];
    if (MultiByteToWideChar(CP_UTF8, 0, name, -1, wide_name, MAX_PATH) == 0) return 0;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0; more = Process32NextW(snapshot, &entry)) {
        if (_wcsicmp(entry.szExeFile, wide_name) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

}  // namespace

int main(int argument_count, char** arguments) {
    DWORD event = argument_count != 3                         ? 0xFFFFFFFFu
                  : std::strcmp(arguments[2], "close") == 0    ? CTRL_CLOSE_EVENT
                  : std::strcmp(arguments[2], "logoff") == 0   ? CTRL_LOGOFF_EVENT
                  : std::strcmp(arguments[2], "shutdown") == 0 ? CTRL_SHUTDOWN_EVENT
                                                               : 0xFFFFFFFFu;
    if (event == 0xFFFFFFFFu) {
        std::fprintf(stderr, "usage: glimmerholt_close_event PROGRAM-NAME close|logoff|shutdown\n");
        return 2;
    }
    DWORD id = find_process(arguments[1]);
    if (id == 0) {
        std::fprintf(stderr, "no process named %s\n", arguments[1]);
        return 1;
    }
    HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
    auto ctrl_routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CtrlRoutine")));
    if (process == nullptr || ctrl_routine == nullptr) {
        std::fprintf(stderr, "cannot reach the process or CtrlRoutine\n");
        return 1;
    }
    DWORD started = GetTickCount();
    HANDLE thread = CreateRemoteThread(process, nullptr, 0, ctrl_routine,
                                       reinterpret_cast<void*>(static_cast<ULONG_PTR>(event)), 0, nullptr);
    if (thread == nullptr) {
        std::fprintf(stderr, "the close event could not be delivered\n");
        return 1;
    }
    // Windows gives the handlers about 5 s; a program that is gone has answered too.
    HANDLE answered[2] = {thread, process};
    DWORD waited = WaitForMultipleObjects(2, answered, FALSE, 5000);
    std::printf("handler returned after %lu ms\n", static_cast<unsigned long>(GetTickCount() - started));
    if (waited == WAIT_TIMEOUT) std::printf("the handler did not return in time\n");
    TerminateProcess(process, STATUS_CONTROL_C_EXIT);  // if it has not ended by itself yet
    if (WaitForSingleObject(process, 5000) == WAIT_OBJECT_0) std::printf("the process is gone\n");
    CloseHandle(thread);
    CloseHandle(process);
    return 0;
}
