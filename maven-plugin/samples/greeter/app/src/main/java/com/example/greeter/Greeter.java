package com.example.greeter;

import com.example.format.Shout;
import com.example.greeting.Greeting;

public final class Greeter {
    private Greeter() {
    }

    public static void main(String[] args) {
        String name = args.length > 0 ? String.join(" ", args) : "nobody";
        System.out.println(Shout.loud(Greeting.to(name)));
        System.out.println("source = " + System.getProperty("greeter.source"));
        System.out.println("java = " + System.getProperty("java.version"));
    }
}
