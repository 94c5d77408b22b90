package com.example.real;

/** An exception out of main, two frames deep. */
public final class Fail {
    private Fail() {
    }

    public static void main(String[] args) {
        explode();
    }

    private static void explode() {
        throw new IllegalStateException("boom from real main");
    }
}
