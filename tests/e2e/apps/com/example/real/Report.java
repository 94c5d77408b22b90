package com.example.real;

import java.io.FileOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;

/** Lines for the test that started the application, appended in UTF-8 to the file named by app.report. */
final class Report {
    private Report() {
    }

    static synchronized void line(String key, String value) {
        String path = System.getProperty("app.report");
        byte[] text = (key + "=" + value + "\n").getBytes(StandardCharsets.UTF_8);
        if (path == null) {
            System.out.print(key + "=" + value + "\n");
            return;
        }
        // Opened for each line, so what was written survives a System.exit from any thread.
        try (OutputStream out = new FileOutputStream(path, true)) {
            out.write(text);
        } catch (IOException e) {
            throw new IllegalStateException("cannot write the report " + path, e);
        }
    }

    static void pause(long millis) {
        try {
            Thread.sleep(millis);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }
}
