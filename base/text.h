// Small text tools shared by the launcher's subsystems. ANSI, NUL-terminated texts on the C heap,
// and the owners that free them when their scope ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace korvane {

// Words on the C heap and the array that holds them, freed with the list. Moved, never copied.
struct ArgumentList {
    int count = 0;
    char** slots = nullptr; // count heap texts; slot 0 is null when the first slot is reserved

    ArgumentList() = default;
    ArgumentList(const ArgumentList&) = delete;
    ArgumentList& operator=(const ArgumentList&) = delete;
    ArgumentList(ArgumentList&& other) noexcept : count(other.count), slots(other.slots) {
        other.count = 0;
        other.slots = nullptr;
    }
    ArgumentList& operator=(ArgumentList&& other) noexcept;
    ~ArgumentList();
};

// Splits a command-line text. Only blanks separate; a double quote toggles quoting wherever
// it stands; an argument that begins with a quote loses its first and last character.
ArgumentList splitArguments(const char* text, bool reserveFirstSlot);
// Adds word (a heap text, taken) at the end.
void appendArgument(ArgumentList& list, char* word);
// Moves every word of words, in order, to the end of list; words is left empty.
void appendArguments(ArgumentList& list, ArgumentList&& words);

// Walks `text` token by token, cutting it in place at the separators. `cursor` is null before
// the first call. Runs of separators count as one.
char* nextToken(char* text, const char* separators, char** cursor);

// A growing heap text that frees itself. `text` stays null until something is appended, then
// holds `length` characters and a NUL. Moved, never copied.
struct TextBuffer {
    char* text = nullptr;
    std::uint32_t length = 0;
    std::uint32_t capacity = 0;

    TextBuffer() = default;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    TextBuffer(TextBuffer&& other) noexcept : text(other.text), length(other.length), capacity(other.capacity) {
        other.text = nullptr;
        other.length = other.capacity = 0;
    }
    TextBuffer& operator=(TextBuffer&& other) noexcept;
    ~TextBuffer() { std::free(text); }

    // The text, for the caller to free; the buffer is left empty.
    char* take();
    // Keeps the first `kept` characters (at most the length) and the storage, for appending again.
    void truncate(std::uint32_t kept);
};

// Appends text; it may lie in the buffer itself.
void appendText(TextBuffer* buffer, const char* text);

// Owns a block from malloc (a heap text such as copyText returns) and frees it when its scope
// ends. Moved, never copied.
template <typename T>
class HeapPointer {
public:
    HeapPointer() = default;
    explicit HeapPointer(T* pointer) : pointer_(pointer) {}
    HeapPointer(const HeapPointer&) = delete;
    HeapPointer& operator=(const HeapPointer&) = delete;
    HeapPointer(HeapPointer&& other) noexcept : pointer_(other.release()) {}
    HeapPointer& operator=(HeapPointer&& other) noexcept {
        reset(other.release());
        return *this;
    }
    ~HeapPointer() { std::free(pointer_); }

    T* get() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    T& operator[](std::size_t index) const { return pointer_[index]; }
    T* release() {
        T* pointer = pointer_;
        pointer_ = nullptr;
        return pointer;
    }
    void reset(T* pointer = nullptr) {
        T* old = pointer_;
        pointer_ = pointer;
        if (old != pointer) std::free(old);
    }

private:
    T* pointer_ = nullptr;
};

using HeapText = HeapPointer<char>;

// The arguments of a full command line (GetCommandLineA): the program name — up to its closing
// double quote when it begins with one, else up to the first blank or tab — and the blanks and
// tabs after it are skipped. Bytes above 0x7F are ordinary characters (UTF-8 and other ANSI
// code pages use them for letters).
const char* skipProgramName(const char* commandLine);

// A heap copy of text (never null: an empty text for null).
char* copyText(const char* text);

// A heap text of first, second and third, one after the other.
char* joinedText(const char* first, const char* second, const char* third = "");

} // namespace korvane
