package io.korvane.maven;

import java.util.Arrays;
import java.util.Collections;
import java.util.List;

/**
 * OpenJFX's jars that carry natives: the build machine's classifier (which OpenJFX's POMs pick from
 * the machine Maven runs on) stands where the launcher's Windows one belongs.
 */
final class JavafxArtifacts {
    static final String GROUP = "org.openjfx";

    /** The classifiers OpenJFX's POMs choose for build machines other than Windows. */
    static final List<String> BUILD_MACHINE_CLASSIFIERS =
            Collections.unmodifiableList(Arrays.asList("linux", "linux-aarch64", "mac", "mac-aarch64"));

    private JavafxArtifacts() {
    }

    /** The classifier to pack in place of this artifact's, or null to pack the artifact as it is. */
    static String replacementClassifier(String groupId, String classifier, String windowsClassifier) {
        if (!GROUP.equals(groupId) || classifier == null || !BUILD_MACHINE_CLASSIFIERS.contains(classifier)) return null;
        return classifier.equals(windowsClassifier) ? null : windowsClassifier;
    }
}
