package com.example.real;

/** Reports the runtime it runs on; with app.window set, goes on as Window (a Swing frame). */
public final class Carried {
    private Carried() {
    }

    public static void main(String[] args) throws Exception {
        Report.line("property java.version", System.getProperty("java.version"));
        Report.line("property java.home", System.getProperty("java.home"));
        Report.line("property java.vm.info", System.getProperty("java.vm.info"));
        if (Boolean.getBoolean("app.window")) {
            Window.main(args);
        }
    }
}
