package com.example.real;

/** A class no other test application refers to: Hold loads it by name, late, from a jar of its own. */
public final class Late {
    private Late() {
    }
}
