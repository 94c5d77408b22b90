package javafx.application;

import java.io.FileOutputStream;
import java.io.IOException;
import java.nio.charset.StandardCharsets;

/**
 * A stand-in for OpenJFX's Application in the native tests: launch records the class and the
 * arguments it was given, and makes the application as the real one does.
 */
public abstract class Application {
    public static void launch(Class<? extends Application> appClass, String... args) {
        StringBuilder line = new StringBuilder("launch ").append(appClass.getName());
        for (String arg : args) {
            line.append(" [").append(arg).append(']');
        }
        record(line.toString());
        try {
            appClass.getConstructor().newInstance().start();
        } catch (ReflectiveOperationException e) {
            throw new IllegalStateException(e);
        }
    }

    public abstract void start();

    protected static void record(String line) {
        String file = System.getProperty("probe.result");
        try (FileOutputStream out = new FileOutputStream(file, true)) {
            out.write((line + "\n").getBytes(StandardCharsets.UTF_8));
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
    }
}
