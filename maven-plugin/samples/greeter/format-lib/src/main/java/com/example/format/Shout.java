package com.example.format;

import java.util.Locale;

public final class Shout {
    private Shout() {
    }

    public static String loud(String text) {
        return text.toUpperCase(Locale.ROOT) + "!";
    }
}
