package com.example.real;

/** Prints each argument on System.out, then throws out of main. */
public final class Marked {
    private Marked() {
    }

    public static void main(String[] args) {
        for (String arg : args) {
            System.out.println(arg);
        }
        throw new IllegalStateException("boom after the marker");
    }
}
