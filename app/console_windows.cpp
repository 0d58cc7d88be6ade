// SPDX-License-Identifier: MIT
// The console layer on Windows: keys through the C runtime's conio functions (_kbhit tests
// whether a key is waiting, _getch reads it without echo, a terminal's sequences go through the
// same key decoder as on Linux) and Escape and the cursor keys from the console's key events;
// Ctrl-C, Ctrl-Break and closing the window through a console control handler. The console's
// input and output modes are saved when the program opens the console and put back on every way
// out: _getch switches the input mode while it reads, and a Ctrl-C at that moment must not leave
// it switched.
#include "app/console.h"

#include "app/output_file.h"

#include <conio.h>
#include <io.h>
#include <windows.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace {

struct SavedModes {
    HANDLE input = nullptr;
    HANDLE output = nullptr;
    DWORD input_mode = 0;
    DWORD output_mode = 0;
    bool output_saved = false;
};

SavedModes saved;
std::atomic<bool> modes_saved{false};
std::atomic<int> interrupt_signal{0};

// Standard input is a console (not a file or a pipe).
bool input_is_console() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

// Escape and the cursor keys as key presses without a character: so a console gives the cursor
// keys, and Wine's console on a Unix terminal a lone Escape and the cursor keys' sequences too,
// which Wine's _kbhit and _getch pass over. The oldest event is looked at for one of them:
// KEY_NONE when it is none. (Looking at the input also starts Wine's reading of the terminal.)
int key_without_character(HANDLE input) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!PeekConsoleInputW(input, &record, 1, &count) || count == 0) return KEY_NONE;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    if (record.EventType != KEY_EVENT || !key.bKeyDown || key.uChar.UnicodeChar != 0) {
        return KEY_NONE;
    }
    switch (key.wVirtualKeyCode) {
    case VK_ESCAPE: return KEY_ESCAPE;
    case VK_UP: return KEY_UP;
    case VK_DOWN: return KEY_DOWN;
    case VK_RIGHT: return KEY_RIGHT;
    case VK_LEFT: return KEY_LEFT;
    default: return KEY_NONE;
    }
}

void restore_console() {
    if (!modes_saved.exchange(false)) return;
    SetConsoleMode(saved.input, saved.input_mode);
    if (saved.output_saved) SetConsoleMode(saved.output, saved.output_mode);
}

// Runs on a thread of its own that the system starts. The first event restores the console and is
// left for the loops to act on (Ctrl-C as SIGINT, the others as SIGTERM, for the exit status);
// a second one removes the temporary files and is left to the default handler, which ends the
// program at once.
BOOL WINAPI on_console_event(DWORD event) {
    const int signal_number = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    restore_console();
    int expected = 0;
    if (interrupt_signal.compare_exchange_strong(expected, signal_number)) return TRUE;
    remove_remembered_temporary_files();
    return FALSE;
}

// _getch gives the other keys without a character (function keys, Insert, Home) as two codes: 0
// or 0xE0, then the key's scan code.
constexpr int FUNCTION_KEY_PREFIX = 0;
constexpr int EXTENDED_KEY_PREFIX = 0xE0;

}  // namespace

int console_columns(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

int console_rows(int fd) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(handle, &info)) return 0;
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

// The console keeps the status line: a full-screen view would need its virtual-terminal mode,
// which older consoles (and Wine's) lack.
bool console_enter_screen() { return false; }
void console_leave_screen() {}
bool console_screen_entered() { return false; }

void console_open() {
    if (modes_saved.load() || !input_is_console()) return;
    saved.input = GetStdHandle(STD_INPUT_HANDLE);
    saved.output = GetStdHandle(STD_OUTPUT_HANDLE);
    if (GetConsoleMode(saved.input, &saved.input_mode) == 0) return;
    saved.output_saved = GetConsoleMode(saved.output, &saved.output_mode) != 0;
    key_without_character(saved.input);
    static bool exit_hook_installed = false;
    if (!exit_hook_installed) {
        std::atexit(restore_console);
        exit_hook_installed = true;
    }
    modes_saved.store(true);
}

void console_close() { restore_console(); }

void console_catch_interrupts() { SetConsoleCtrlHandler(on_console_event, TRUE); }

int console_interrupt_signal() { return interrupt_signal.load(); }

int console_interrupt_status() { return 128 + interrupt_signal.load(); }

bool console_key_waiting() {
    if (!input_is_console()) return false;
    return key_without_character(GetStdHandle(STD_INPUT_HANDLE)) != KEY_NONE || _kbhit() != 0;
}

namespace {

// Reads away the oldest input event, if there is one.
bool drop_oldest_event(HANDLE input) {
    INPUT_RECORD record;
    DWORD count = 0;
    if (!GetNumberOfConsoleInputEvents(input, &count) || count == 0) return false;
    return ReadConsoleInputW(input, &record, 1, &count) != 0;
}

// Waits up to `milliseconds` for a key; true when one is waiting. A console control event ends
// the wait.
bool key_within(int milliseconds) {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const DWORD start = GetTickCount();
    for (;;) {
        if (console_key_waiting()) return true;
        const DWORD elapsed = GetTickCount() - start;
        if (elapsed >= static_cast<DWORD>(milliseconds)) return false;
        if (interrupt_signal.load() != 0) return false;
        const DWORD left = static_cast<DWORD>(milliseconds) - elapsed;
        if (WaitForSingleObject(input, left) != WAIT_OBJECT_0) return console_key_waiting();
        // Events that are no key for _getch (releases, Shift alone, mouse moves, focus changes)
        // would end every further wait at once: they go, up to the first key.
        while (!console_key_waiting() && drop_oldest_event(input)) {}
    }
}

}  // namespace

void console_wait_for_key(int milliseconds) {
    if (!input_is_console()) {
        Sleep(static_cast<DWORD>(milliseconds));
        return;
    }
    key_within(milliseconds);
}

// Escape and the cursor keys from their key events; the rest through _getch. Characters that a
// console passes on as a terminal sent them (ESC [ C) go through the key decoder, which takes a
// sequence whole and tells a lone Escape by nothing following it within ESCAPE_WAIT_MS.
int console_read_key() {
    HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    const int key_event = key_without_character(input);
    if (key_event != KEY_NONE) {
        INPUT_RECORD record;
        DWORD count = 0;
        ReadConsoleInputW(input, &record, 1, &count);
        return key_event;
    }
    KeyDecoder decoder;
    for (;;) {
        const int code = _getch();
        if (!key_decoder_pending(decoder) &&
            (code == FUNCTION_KEY_PREFIX || code == EXTENDED_KEY_PREFIX)) {
            _getch();
            return KEY_OTHER;
        }
        const int key = key_decoder_feed(decoder, static_cast<unsigned char>(code));
        if (!key_decoder_pending(decoder)) return key;
        if (!key_within(ESCAPE_WAIT_MS)) return key_decoder_timeout(decoder);
    }
}
