package com.example.fx;

import javafx.application.Application;
import javafx.application.Platform;
import javafx.scene.Scene;
import javafx.scene.control.Label;
import javafx.stage.Stage;

/**
 * A JavaFX application as its authors write it: no main method. With an argument (milliseconds) it
 * closes itself that long after its window is shown.
 */
public class HelloFx extends Application {
    private static String pipelineName() {
        Object pipeline = com.sun.prism.GraphicsPipeline.getPipeline();
        return pipeline == null ? "none" : pipeline.getClass().getName();
    }

    @Override
    public void start(Stage stage) {
        stage.setTitle("Korvane JavaFX");
        stage.setScene(new Scene(new Label("Hello from JavaFX " + System.getProperty("javafx.runtime.version")), 360, 120));
        stage.setOnShown(event -> {
            System.out.println("shown: JavaFX " + System.getProperty("javafx.runtime.version") + ", pipeline "
                    + pipelineName()
                    + ", args " + getParameters().getRaw());
            System.out.flush();
        });
        stage.show();
        if (!getParameters().getRaw().isEmpty()) {
            long millis = Long.parseLong(getParameters().getRaw().get(0));
            Thread closer = new Thread(() -> {
                try {
                    Thread.sleep(millis);
                } catch (InterruptedException e) {
                    Thread.currentThread().interrupt();
                }
                Platform.exit();
            });
            closer.setDaemon(true);
            closer.start();
        }
    }
}
