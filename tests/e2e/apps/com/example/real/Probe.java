package com.example.real;

import java.lang.management.ManagementFactory;

/** Reports what the launcher handed the JVM and main, then ends after a non-daemon thread of its own. */
public final class Probe {
    private static final String[] PROPERTIES = {
        "user.dir", "korvane.exe.path", "korvane.csidl.appdata", "korvane.csidl.local.appdata",
        "java.class.path", "java.version", "java.home", "app.flag", "sun.jnu.encoding", "file.encoding", "java.vm.info",
    };

    private Probe() {
    }

    public static void main(String[] args) {
        // First, so that a test can tell how long the start took until main.
        Report.line("main-entered-millis", String.valueOf(System.currentTimeMillis()));
        for (String arg : args) {
            Report.line("arg", arg);
        }
        for (String key : PROPERTIES) {
            Report.line("property " + key, String.valueOf(System.getProperty(key)));
        }
        for (String option : ManagementFactory.getRuntimeMXBean().getInputArguments()) {
            Report.line("jvm-argument", option);
        }
        Report.line("code-source", Probe.class.getProtectionDomain().getCodeSource().getLocation().toString());
        System.out.println("to out");
        System.err.println("to err");
        Thread worker = new Thread(() -> {
            Report.pause(Long.getLong("app.threadMillis", 1500L));
            Report.line("thread", "end");
        }, "worker");
        worker.start();
        Report.line("main", "end");
    }
}
