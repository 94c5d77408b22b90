package fxapp;

/** A JavaFX application with a main of its own: main is what runs. */
public class OwnMain extends javafx.application.Application {
    public static void main(String[] args) {
        record("own main " + args.length);
    }

    @Override
    public void start() {
        record("started");
    }
}
