package com.example.real;

import java.io.File;
import java.io.InputStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;

/**
 * Runs until the file named by its first argument exists (at most two minutes), so a test decides
 * when each instance goes on. Then it loads the class named by app.late (a class the JVM has not
 * needed yet, so its jar is opened only now), reads version.txt from its own package and ends,
 * through System.exit when app.exit is true. Each report line starts with the first argument's name,
 * so instances of one launcher sharing a report stay apart.
 */
public final class Hold {
    private Hold() {
    }

    public static void main(String[] args) throws Exception {
        File release = new File(args[0]);
        String tag = release.getName() + " ";
        Report.line(tag + "start", ManagementFactory.getRuntimeMXBean().getName());
        long deadline = System.currentTimeMillis() + 120000;
        while (!release.exists() && System.currentTimeMillis() < deadline) {
            Thread.sleep(20);
        }
        Report.line(tag + "released", String.valueOf(release.exists()));
        String late = System.getProperty("app.late");
        if (late != null) {
            try {
                Class<?> loaded = Class.forName(late);
                Report.line(tag + "late", loaded.getProtectionDomain().getCodeSource().getLocation().toString());
            } catch (Throwable t) {
                Report.line(tag + "late-failed", t.toString());
            }
        }
        Report.line(tag + "version", version());
        Report.line(tag + "main", "end");
        if (Boolean.getBoolean("app.exit")) {
            System.exit(0);
        }
    }

    private static String version() throws Exception {
        try (InputStream in = Hold.class.getResourceAsStream("version.txt")) {
            if (in == null) {
                return "none";
            }
            StringBuilder text = new StringBuilder();
            byte[] buffer = new byte[256];
            for (int n; (n = in.read(buffer)) > 0; ) {
                text.append(new String(buffer, 0, n, StandardCharsets.UTF_8));
            }
            return text.toString().trim();
        }
    }
}
