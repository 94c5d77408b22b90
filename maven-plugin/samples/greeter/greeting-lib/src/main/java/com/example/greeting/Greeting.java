package com.example.greeting;

public final class Greeting {
    private Greeting() {
    }

    public static String to(String name) {
        return "Hello, " + name;
    }
}
